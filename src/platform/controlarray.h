#pragma once
// A control array: controls of a window that share one name and are told apart by an index,
// as the windows' numbered controls are (the title screen's Label1 elements 2, 3 and 4). Only
// the indices First to Last have a place; any other index is a programming error.

#include <QtGlobal>

#include <array>
#include <cstddef>

namespace Platform {

template <typename Control, int First, int Last>
class ControlArray
{
    static_assert(First <= Last);

public:
    Control *&operator[](int index) { return m_controls[slot(index)]; }
    Control *operator[](int index) const { return m_controls[slot(index)]; }

    auto begin() const { return m_controls.begin(); }
    auto end() const { return m_controls.end(); }

private:
    static std::size_t slot(int index)
    {
        Q_ASSERT(index >= First && index <= Last);
        return std::size_t(index - First);
    }

    std::array<Control *, Last - First + 1> m_controls{};
};

} // namespace Platform
