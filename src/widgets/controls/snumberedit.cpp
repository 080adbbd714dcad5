/*
 * Adds two auto-repeating arrow buttons at the edit's right edge, and makes the Up and Down keys
 * act like them. Each step adds ±m_increment to value() and goes through setValue, so the range
 * check and error box stay in the base control. The text margin, the size hint and placeButtons on
 * every resize keep room for the buttons.
 */
#include "widgets/controls/snumberedit.h"

#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

namespace {

QToolButton *makeSpinButton(QWidget *parent, Qt::ArrowType arrow, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(arrow);
    // Without focus, a click on a button leaves the keyboard focus and the editing state in the
    // text field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

} // namespace

TSNumberEdit::TSNumberEdit(QWidget *parent)
    : TCustomNumberEdit(parent)
    , m_up(makeSpinButton(this, Qt::UpArrow, QStringLiteral("btnUp")))
    , m_down(makeSpinButton(this, Qt::DownArrow, QStringLiteral("btnDown")))
{
    connect(m_up, &QToolButton::clicked, this, &TSNumberEdit::stepUp);
    connect(m_down, &QToolButton::clicked, this, &TSNumberEdit::stepDown);
    // The text area ends two pixels left of the buttons.
    setTextMargins(0, 0, buttonWidth() + 2, 0);
    placeButtons();
}

TSNumberEdit::~TSNumberEdit() = default;

QSize TSNumberEdit::sizeHint() const
{
    QSize size = TCustomNumberEdit::sizeHint();
    size.rwidth() += buttonWidth() + 2;
    return size;
}

void TSNumberEdit::stepUp()
{
    stepBy(m_increment);
}

void TSNumberEdit::stepDown()
{
    stepBy(-m_increment);
}

void TSNumberEdit::stepBy(double delta)
{
    // Read-only controls ignore both the buttons and the arrow keys.
    if (isReadOnly())
        return;
    const double target = value() + delta;
    if (!isInRange(target)) {
        // A held button would go on repeating behind the modal error box.
        m_up->setDown(false);
        m_down->setDown(false);
    }
    // An out-of-range target still goes to setValue, which shows the error box and keeps the old
    // value.
    setValue(target);
}

void TSNumberEdit::keyPressEvent(QKeyEvent *event)
{
    // Arrows with Shift, Ctrl or other modifiers go to the base control.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Up) {
            stepUp();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Down) {
            stepDown();
            event->accept();
            return;
        }
    }
    TCustomNumberEdit::keyPressEvent(event);
}

void TSNumberEdit::resizeEvent(QResizeEvent *event)
{
    TCustomNumberEdit::resizeEvent(event);
    placeButtons();
}

int TSNumberEdit::buttonWidth() const
{
    return std::max(12, style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
}

void TSNumberEdit::placeButtons()
{
    // At the right edge, over the full height: the upper half steps up.
    const int w = buttonWidth();
    // An odd height gives the extra pixel to the lower button: 21 gives 10 up and 11 down.
    const int upHeight = height() / 2;
    m_up->setGeometry(width() - w, 0, w, upHeight);
    m_down->setGeometry(width() - w, upHeight, w, height() - upHeight);
}
