#pragma once

#include "widgets/controls/customnumberedit.h"

// The number edit control as placed on forms.
class TNumberEdit : public TCustomNumberEdit
{
    Q_OBJECT

public:
    explicit TNumberEdit(QWidget *parent = nullptr)
        : TCustomNumberEdit(parent)
    {}
};
