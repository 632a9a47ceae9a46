#pragma once

// For tests and benchmarks that drive the Qt widgets behind the neutral
// controls directly.

#include "Form.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

inline QWidget* WidgetOf(const TControl* control)
{
    return control ? dynamic_cast<QWidget*>(&control->Peer()) : nullptr;
}
inline QLineEdit* EditOf(const TEdit* edit)
{
    return dynamic_cast<QLineEdit*>(&edit->Peer());
}
inline QPushButton* ButtonOf(const TBitBtn* button)
{
    return dynamic_cast<QPushButton*>(&button->Peer());
}
inline QWidget* WindowOf(const TForm* form)
{
    return dynamic_cast<QWidget*>(&form->Peer());
}
