#pragma once

#include "widgets/controls/customnumberedit.h"

class QToolButton;

// The number edit control with up and down buttons at its right edge that step the
// value by Increment; the Up and Down keys step it too.
class TSNumberEdit : public TCustomNumberEdit
{
    Q_OBJECT
    Q_PROPERTY(double Increment READ increment WRITE setIncrement)

public:
    explicit TSNumberEdit(QWidget *parent = nullptr);
    ~TSNumberEdit() override;

    double increment() const { return m_increment; }
    void setIncrement(double increment) { m_increment = increment; }

    QSize sizeHint() const override;

public slots:
    // Outside the allowed range the error box is shown and the value stays.
    void stepUp();
    void stepDown();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void stepBy(double delta);
    int buttonWidth() const;
    void placeButtons();

    double m_increment = 1;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
};
