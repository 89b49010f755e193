#pragma once
// The communication settings dialog f_Stng1 ("通信設定"): the port number, the line settings,
// the handshake and the two terminators of the state record, and the reading and saving of
// settings files under a chosen name.
//
// A fresh dialog shows the state (p_SettingToCtrl_sub) as it is built. OK takes the boxes
// into the state (p_CtrlToSetting_sub) and closes; Cancel closes and changes nothing. "読み出し"
// reads a settings file and shows it; "保存" takes the boxes into the state and writes them to a
// file; either makes its file the current settings file (Stng_FileName) and disables Cancel,
// since the state has already changed: from then on only OK leaves the dialog (Escape and the
// window's close button do nothing).
//
// The five boxes accept typed text besides their list entries. A stored value that is no list
// entry is shown as the box's text and so survives OK. A line setting that cannot be split, or
// a handshake code that is not 0 to 3, is shown as its default and named in a message box
// (title "通信設定") as the dialog opens; OK then stores what the boxes hold.
//
// OK and "保存" refuse boxes that could not be stored and shown again (an empty box, a comma
// that would move the line setting's fields; see boxesRefusal): a message box titled "通信設定"
// names them, the first of them gets the focus, and nothing is stored or asked.
//
// Under the port box a label (PortInfo) says what the number in the box opens, as
// Serial::portSummary puts it ("COM3: /dev/ttyUSB0 — FT232R USB UART (FTDI)", or that nothing
// answers there), following the box as it changes; empty for text that is no port number.
// It is always two lines high, a longer text cut with "…" and whole in its tool tip, so the
// dialog keeps its size. Each entry of the port list carries the same text as its tool tip. Opening the dialog gives
// new USB adapters their numbers (Serial::assignPortNumbers), and the numbers that have a link
// in the ports folder but no entry are added to the list after the fixed entries, in order.
//
// Dialogs go through the DialogHost seam, the file dialogs through the main window's
// CommonDialog1 (a dialog of its own when there is no main window).

#include "platform/portinfo.h"

#include <QDialog>
#include <QList>

#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
namespace Platform {
class ComboBox;
class FittedLabel;
}

class Stng1Dialog : public QDialog
{
    Q_OBJECT
public:
    explicit Stng1Dialog(QWidget *parent = nullptr);
    ~Stng1Dialog() override;

    std::array<QLabel *, 5> Label1{};              // 4 port, 0 baud, 1 parity, 2 data, 3 stop
    std::array<Platform::ComboBox *, 5> Combo1{};  // 0 port, 1 baud, 2 parity, 3 data, 4 stop
    QGroupBox *Frame1 = nullptr;
    std::array<QRadioButton *, 4> Option1{};       // handshake code 0 to 3
    std::array<QGroupBox *, 2> Frame2{};           // 0 send, 1 receive terminator
    std::array<QRadioButton *, 2> Option2{};       // send: 0 CR/LF, 1 CR
    std::array<QRadioButton *, 2> Option3{};       // receive: 0 CR/LF, 1 CR
    std::array<QPushButton *, 4> Command1{};       // 0 OK, 1 Cancel, 2 読み出し, 3 保存
    Platform::FittedLabel *PortInfo = nullptr;     // what the chosen port number opens

    void p_SettingToCtrl_sub();
    void p_CtrlToSetting_sub();
    QString p_OpenSettingName_sub();
    QString p_SaveSettingName_sub();

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The buttons' handlers, one each: OK (Command1(0)) stores the boxes and closes, Cancel
    // (Command1(1)) is reject(), 読み出し (Command1(2)) reads a settings file, 保存 (Command1(3))
    // saves one.
    void confirm();
    void readSettings();
    void saveSettings();
    bool boxesStorable();
    void showPortInfo();
    QString portText(int number) const;

    bool m_listsFilled = false;
    // Which stored values the boxes could not show, said once the dialog is on the screen, so
    // the operator reads the message over the dialog it is about.
    QStringList m_replacedPending;
    QList<Platform::SerialDeviceInfo> m_devices;   // the system's serial devices at the opening
};

// The dialog while it is open, else nullptr.
extern Stng1Dialog *f_Stng1;

// Shows the dialog modally over the main window, built afresh for this opening and gone when
// it closes; returns when the operator has closed it.
void p_ShowStng1_sub();
