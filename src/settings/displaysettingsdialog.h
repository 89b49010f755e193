#pragma once
// The display settings dialog "画面の設定": a preview of the four display colours, a list that
// says which of them the next colour choice sets, "色の選択", OK and "ｷｬﾝｾﾙ ".
//
// Built afresh from Gmn_Color at each opening. "色の選択" shows the shared colour dialog
// (f_Main1->CommonDialog1, so it starts from the colour last chosen in this run) and changes
// only the preview. OK stores the preview's colours in Gmn_Color, applies them to the monitor
// and rewrites the current settings file; "ｷｬﾝｾﾙ " closes and changes nothing.
//
// f_GmnSt points at the dialog while it exists (p_ShowGmnSt_sub shows it modally).

#include <QDialog>
#include <array>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class GmnStDialog : public QDialog
{
public:
    explicit GmnStDialog(QWidget *parent = nullptr);
    ~GmnStDialog() override;

    QGroupBox *Frame1 = nullptr;
    QLabel *Label1 = nullptr;   // the monitor background (colour 1)
    QLabel *Label2 = nullptr;   // the monitor text, on Label1 (colour 0)
    QLabel *Label3 = nullptr;   // the input box, text and background (colours 2 and 3)
    QComboBox *Combo1 = nullptr;
    QPushButton *Command2 = nullptr;
    std::array<QPushButton *, 2> Command1{};   // OK, "ｷｬﾝｾﾙ "

    // The preview's colours, in Gmn_Color's order.
    const std::array<int32_t, 4> &previewColors() const { return m_colors; }

private:
    void chooseColor();
    void confirm();
    void showColors();

    std::array<int32_t, 4> m_colors{};
};

extern GmnStDialog *f_GmnSt;

// Shows the dialog modally over the main window while the monitor is loaded; returns when it
// has closed.
void p_ShowGmnSt_sub();
