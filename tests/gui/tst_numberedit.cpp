/*
 * Exercises TNumberEdit and its spin-button variant TSNumberEdit through focus changes, typed
 * keys, clipboard and context-menu paste, spin clicks and modal error boxes. After each action it
 * checks the shown text, the stored value, the beep count and the error messages. Recording
 * derives from either control and overrides beep and showErrorBox, so those tests count beeps and
 * messages instead of blocking on a dialog. showsRealErrorBox uses the unmodified control and
 * answers its box from a timer. Host puts the edit in an active window beside a plain line edit,
 * so focus can be moved away, which is when typed values are committed.
 */
#include "widgets/controls/numberedit.h"
#include "widgets/controls/snumberedit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The control with its beep and error box recorded instead of shown.
template <class Edit>
class Recording : public Edit
{
public:
    using Edit::Edit;
    // Messages that would have gone to the error box, in the order they came.
    QStringList errors;
    int beeps = 0;

protected:
    // Replaces the control's sound, so tests can compare the beep count with the number of errors
    // or refused pastes.
    void beep() override { ++beeps; }
    // Records the message instead of opening a modal box, which would otherwise stop the test
    // until someone answered it.
    void showErrorBox(const QString &text) override { errors << text; }
};

using RecordingEdit = Recording<TNumberEdit>;
using RecordingSpinEdit = Recording<TSNumberEdit>;

namespace {

// Keys for the typing tables: arrows, Home and End, backspace and Ctrl+A by symbol.
void typeKeys(QWidget *widget, const QString &keys)
{
    // Each character is one key click. The listed code points stand for named keys, including
    // Return, and every other character is clicked as its Latin-1 key.
    for (const QChar c : keys) {
        switch (c.unicode()) {
        case 0x2190: QTest::keyClick(widget, Qt::Key_Left); break;
        case 0x2192: QTest::keyClick(widget, Qt::Key_Right); break;
        case 0x21F1: QTest::keyClick(widget, Qt::Key_Home); break;
        case 0x21F2: QTest::keyClick(widget, Qt::Key_End); break;
        case 0x232B: QTest::keyClick(widget, Qt::Key_Backspace); break;
        case 0x25A3: QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier); break;
        case 0x23CE: QTest::keyClick(widget, Qt::Key_Return); break;
        default: QTest::keyClick(widget, c.toLatin1()); break;
        }
    }
}

// A window holding the edit and a plain line edit to move the focus to.
struct Host
{
    // Parent of both widgets, so they are deleted together with Host.
    QWidget window;
    QLineEdit *other = nullptr;

    // Lays out the plain line edit above the edit, shows and activates the window, then moves
    // focus to the line edit. A later setFocus on the edit is then a real focus-in. The window
    // owns the edit from here on.
    template <class Edit>
    Edit *add(Edit *edit)
    {
        auto *layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        layout->addWidget(other);
        layout->addWidget(edit);
        window.show();
        QApplication::setActiveWindow(&window);
        // Only a warning; later hasFocus checks fail if activation really did not happen.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the test window did not become active");
        other->setFocus(Qt::OtherFocusReason);
        return edit;
    }
};

// The preferences dialog's field for the longest location name.
void setUpNodeLength(TSNumberEdit &edit)
{
    // Whole numbers from 8 to 24 with a step of 1, starting at 12. Decimals are set to 0 before
    // the value, so the text reads 12. Tests rely on 12 being the value restored after a refused
    // entry, and on 8 and 24 being the edges.
    edit.setDecimalFigures(0);
    edit.setAllowedRange(8, 24);
    edit.setIncrement(1);
    edit.setValue(12);
}

} // namespace

// Each slot builds its own edit, and usually its own Host, so no focus or value state is shared
// between tests.
class TstNumberEdit : public QObject
{
    Q_OBJECT

private slots:
    void startsWithDefaults();
    void showsValueByFormat_data();
    void showsValueByFormat();
    void roundsValueWhenAsked_data();
    void roundsValueWhenAsked();
    void usesItsOwnSeparators();
    void refusesInvalidSettings();
    void acceptsAnyValueWithoutRange();
    void switchesToPlainNumberWhileFocused_data();
    void switchesToPlainNumberWhileFocused();
    void filtersAndReadsTypedKeys_data();
    void filtersAndReadsTypedKeys();
    void refusesTypedValueOutOfRange_data();
    void refusesTypedValueOutOfRange();
    void stepsWithSpinButtons();
    void enterMovesFocusWhenAsked();
    void readOnlyDiscardsKeys();
    void pastesNumberFromClipboard_data();
    void pastesNumberFromClipboard();
    void copiesAndCutsValueAsPlainNumber();
    void showsRealErrorBox();
    void keepsMinimumHeight_data();
    void keepsMinimumHeight();
};

// Pins the defaults of a freshly built TSNumberEdit: comma format with two decimals, a dollar
// sign, comma and point separators, black and red colours, a 0..0 range, beep on, Enter not
// acting, right alignment and a step of 1.
void TstNumberEdit::startsWithDefaults()
{
    TSNumberEdit edit;
    QCOMPARE(edit.text(), QStringLiteral("0.00"));
    QCOMPARE(edit.value(), 0.0);
    QCOMPARE(edit.numericFormat(), TNumericFormat::nfComma);
    QCOMPARE(edit.decimalFigures(), 2);
    QCOMPARE(edit.currencySign(), QStringLiteral("$"));
    QCOMPARE(edit.thousandSeparator(), QLatin1Char(','));
    QCOMPARE(edit.decimalSeparator(), QLatin1Char('.'));
    QVERIFY(!edit.roundNumber());
    QVERIFY(!edit.parenthesisForMinus());
    QCOMPARE(edit.positiveColor(), QColor(Qt::black));
    QCOMPARE(edit.negativeColor(), QColor(Qt::red));
    QCOMPARE(edit.minimumAllowedValue(), 0.0);
    QCOMPARE(edit.maximumAllowedValue(), 0.0);
    QCOMPARE(edit.outOfRangeErrorMessage(), QStringLiteral("Number out of range"));
    QVERIFY(edit.beepOnError());
    QVERIFY(!edit.actOnEnter());
    QCOMPARE(edit.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(edit.increment(), 1.0);
    // The published names are the ones forms and settings code refer to.
    QCOMPARE(edit.property("Decimalseparator").value<QChar>(), QLatin1Char('.'));
    QCOMPARE(edit.property("Increment").toDouble(), 1.0);
}

// Rows give format, decimal count, bracket flag, value and expected text. -0.5 shows as -.50 with
// no leading zero, while 0.5 shows as 0.50. Fifteen decimals are accepted. Percent multiplies by
// 100, so 0.125 becomes 12.50%. General ignores the decimal count and shows 2.5.
void TstNumberEdit::showsValueByFormat_data()
{
    QTest::addColumn<int>("numericFormat");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("brackets");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    const int comma = int(TNumericFormat::nfComma);
    QTest::newRow("comma-grouped")       << comma << 2 << false << 1234.5 << "1,234.50";
    QTest::newRow("comma-half")          << comma << 2 << false << 0.5 << "0.50";
    QTest::newRow("comma-minus-half")    << comma << 2 << false << -0.5 << "-.50";
    QTest::newRow("comma-sixteen-ok")    << comma << 15 << false << 0.25 << "0.250000000000000";
    QTest::newRow("percent")             << int(TNumericFormat::nfPercent) << 2 << false << 0.125 << "12.50%";
    QTest::newRow("currency-brackets")   << int(TNumericFormat::nfCurrency) << 2 << true << -3.0 << "($3.00)";
    QTest::newRow("currency")            << int(TNumericFormat::nfCurrency) << 2 << false << 1234.5 << "$1,234.50";
    QTest::newRow("general")             << int(TNumericFormat::nfGeneral) << 2 << false << 2.5 << "2.5";
    QTest::newRow("no-decimals")         << comma << 0 << false << 12.0 << "12";
}

// Besides the text, value returns the exact double it was given. The active Text colour follows
// the sign, while the disabled Text colour is left as the application palette has it.
void TstNumberEdit::showsValueByFormat()
{
    QFETCH(int, numericFormat);
    QFETCH(int, decimals);
    QFETCH(bool, brackets);
    QFETCH(double, value);
    QFETCH(QString, expected);
    TNumberEdit edit;
    edit.setNumericFormat(TNumericFormat(numericFormat));
    edit.setDecimalFigures(decimals);
    edit.setParenthesisForMinus(brackets);
    edit.setValue(value);
    QCOMPARE(edit.text(), expected);
    QCOMPARE(edit.value(), value);
    const QColor shownColor = edit.palette().color(QPalette::Active, QPalette::Text);
    QCOMPARE(shownColor, value < 0 ? QColor(Qt::red) : QColor(Qt::black));
    QCOMPARE(edit.palette().color(QPalette::Disabled, QPalette::Text),
             QApplication::palette(&edit).color(QPalette::Disabled, QPalette::Text));
}

// With the default two decimals, 2.345 goes to 2.35 and -2.345 to -2.35, away from zero in both
// directions, while 2.344 goes down to 2.34.
void TstNumberEdit::roundsValueWhenAsked_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half-up")       << 2.345 << 2.35 << "2.35";
    QTest::newRow("half-negative") << -2.345 << -2.35 << "-2.35";
    QTest::newRow("below-half")    << 2.344 << 2.34 << "2.34";
}

void TstNumberEdit::roundsValueWhenAsked()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    QFETCH(QString, expected);
    TNumberEdit edit;
    edit.setValue(value);
    QCOMPARE(edit.value(), value);   // without RoundNumber only the text is rounded
    // Turning RoundNumber on after the value is set rounds the stored value as well, not just the
    // text.
    edit.setRoundNumber(true);
    QCOMPARE(edit.value(), rounded);
    QCOMPARE(edit.text(), expected);
}

// The separators belong to the control alone. With a comma as decimal separator and a point for
// thousands, 1234.5 shows as 1.234,50, while the default locale and QString::number are left
// unchanged.
void TstNumberEdit::usesItsOwnSeparators()
{
    const QString localeBefore = QLocale().name();
    TNumberEdit edit;
    edit.setDecimalSeparator(QLatin1Char(','));
    edit.setThousandSeparator(QLatin1Char('.'));
    edit.setValue(1234.5);
    QCOMPARE(edit.text(), QStringLiteral("1.234,50"));
    // Other code keeps writing numbers with a point.
    QCOMPARE(QLocale().name(), localeBefore);
    QCOMPARE(QString::number(1234.5), QStringLiteral("1234.5"));
    QCOMPARE(QLocale::c().toString(0.5), QStringLiteral("0.5"));
}

// Each refused setter throws ENumberEditControl with its message and keeps the previous setting.
// Decimals stay at 2 and the text stays 0.00.
void TstNumberEdit::refusesInvalidSettings()
{
    TNumberEdit edit;
    try {
        edit.setDecimalFigures(16);
        QFAIL("16 decimal figures were taken");
    } catch (const ENumberEditControl &e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid number of decimal figures"));
    }
    QCOMPARE(edit.decimalFigures(), 2);
    QCOMPARE(edit.text(), QStringLiteral("0.00"));

    edit.setMaximumAllowedValue(10);
    try {
        edit.setMinimumAllowedValue(11);
        QFAIL("a minimum above the maximum was taken");
    } catch (const ENumberEditControl &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Minimum allowed value cannot be larger than the maximum allowed value."));
    }
    edit.setMinimumAllowedValue(5);
    try {
        edit.setMaximumAllowedValue(4);
        QFAIL("a maximum below the minimum was taken");
    } catch (const ENumberEditControl &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Maximum allowed value cannot be smaller than the minimum allowed value."));
    }
    // Both refused range changes left the range at 5..10 from the setters that were accepted.
    QCOMPARE(edit.minimumAllowedValue(), 5.0);
    QCOMPARE(edit.maximumAllowedValue(), 10.0);
    // setAllowedRange with its minimum above its maximum is refused in the same way.
    QVERIFY_THROWS_EXCEPTION(ENumberEditControl, edit.setAllowedRange(3, 2));
    // A long currency sign is cut to its first 10 characters.
    edit.setCurrencySign(QStringLiteral("EUR-and-more-text"));
    QCOMPARE(edit.currencySign(), QStringLiteral("EUR-and-mo"));
}

// A range whose minimum equals its maximum, here 5..5 and by default 0..0, means no range: -1e6,
// 123456 and a typed 9 are all taken without an error.
void TstNumberEdit::acceptsAnyValueWithoutRange()
{
    Host host;
    auto *edit = host.add(new RecordingEdit);
    edit->setValue(-1e6);
    QCOMPARE(edit->value(), -1e6);
    edit->setAllowedRange(5, 5);
    edit->setValue(123456);
    QCOMPARE(edit->value(), 123456.0);
    edit->setFocus();
    typeKeys(edit, QStringLiteral("\u25A3") + QStringLiteral("9"));
    QCOMPARE(edit->value(), 9.0);
    QVERIFY(edit->errors.isEmpty());
}

// The focused text drops the currency sign and brackets but keeps grouping and shows every stored
// decimal, so -1234.5678 reads -1,234.5678. Percent keeps its sign. caret is the index of the
// decimal separator: 6 in -1,234.5678 and 2 in 12.345%.
void TstNumberEdit::switchesToPlainNumberWhileFocused_data()
{
    QTest::addColumn<int>("numericFormat");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unfocused");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("caret");
    // Unfocused, the same value is rounded to two decimals and bracketed, giving ($1,234.57).
    QTest::newRow("currency-brackets") << int(TNumericFormat::nfCurrency) << -1234.5678
                                       << "($1,234.57)" << "-1,234.5678" << 6;
    QTest::newRow("percent-decimals")  << int(TNumericFormat::nfPercent) << 0.12345
                                       << "12.35%" << "12.345%" << 2;
    QTest::newRow("comma-whole")       << int(TNumericFormat::nfComma) << 12.0 << "12.00" << "12.00" << 2;
}

void TstNumberEdit::switchesToPlainNumberWhileFocused()
{
    QFETCH(int, numericFormat);
    QFETCH(double, value);
    QFETCH(QString, unfocused);
    QFETCH(QString, focused);
    QFETCH(int, caret);
    Host host;
    auto *edit = host.add(new RecordingEdit);
    edit->setNumericFormat(TNumericFormat(numericFormat));
    edit->setParenthesisForMinus(true);
    edit->setValue(value);
    QCOMPARE(edit->text(), unfocused);

    edit->setFocus(Qt::OtherFocusReason);
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->text(), focused);
    QCOMPARE(edit->cursorPosition(), caret);
    // The design settings are untouched by the editing form.
    QCOMPARE(edit->decimalFigures(), 2);
    QVERIFY(edit->parenthesisForMinus());

    // Leaving brings back the formatted text, and value still returns the exact double, not the
    // shorter shown form.
    host.other->setFocus(Qt::OtherFocusReason);
    QCOMPARE(edit->text(), unfocused);
    QCOMPARE(edit->value(), value);

    // Entering by Tab selects the whole editing text.
    edit->setFocus(Qt::TabFocusReason);
    QCOMPARE(edit->selectedText(), focused);
}

// Each row gives a format, a start value, the keys typed after focusing, and the expected text,
// value and errors. Symbols in the keys stand for End, Backspace and select-all, as typeKeys maps
// them.
void TstNumberEdit::filtersAndReadsTypedKeys_data()
{
    QTest::addColumn<int>("numericFormat");
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<double>("value");
    QTest::addColumn<QStringList>("errors");
    const int comma = int(TNumericFormat::nfComma);
    const int general = int(TNumericFormat::nfGeneral);
    const int percent = int(TNumericFormat::nfPercent);
    const int currency = int(TNumericFormat::nfCurrency);
    const QString end = QStringLiteral("\u21F2");
    const QString backspace = QStringLiteral("\u232B");
    const QString selectAll = QStringLiteral("\u25A3");
    const QStringList none;
    // Focusing puts the caret just before the decimal separator.
    QTest::newRow("digit-in-whole-part")       << comma << 12.5 << "3" << "123.50" << 123.5 << none;
    QTest::newRow("grouping-appears")          << comma << 123.0 << "4" << "1,234.00" << 1234.0 << none;
    // Typing the separator moves the caret past the existing one instead of inserting a second, so
    // 12.5 with .7 becomes 12.75.
    QTest::newRow("separator-jumps")           << comma << 12.5 << ".7" << "12.75" << 12.75 << none;
    // End and then 7 adds a third decimal beyond the design's two; a following backspace removes
    // it again.
    QTest::newRow("widens-decimals")           << comma << 1.25 << end + "7" << "1.257" << 1.257 << none;
    QTest::newRow("backspace-narrows")         << comma << 1.25 << end + "7" + backspace << "1.25" << 1.25 << none;
    // Backspace right after the separator skips it and deletes the 2 in front, turning 12.50 into
    // 1.50.
    QTest::newRow("backspace-skips-separator") << comma << 12.5 << "." + backspace << "1.50" << 1.5 << none;
    // Minus flips the sign wherever the caret is, and a second minus flips it back. On a half the
    // text drops its leading zero, as -.50 shows.
    QTest::newRow("minus-toggles")             << comma << 12.0 << "-" << "-12.00" << -12.0 << none;
    QTest::newRow("minus-toggles-back")        << comma << 12.0 << "--" << "12.00" << 12.0 << none;
    QTest::newRow("minus-on-half")             << comma << 0.5 << "-" << "-.50" << -0.5 << none;
    QTest::newRow("minus-half-decimal-edited")  << comma << -0.5 << end + backspace + "7" << "-.57" << -0.57 << none;
    // On zero, minus followed by 5 gives -5.00, so the sign survives the digit replacing the zero.
    QTest::newRow("minus-then-digit-on-zero")  << comma << 0.0 << "-5" << "-5.00" << -5.0 << none;
    QTest::newRow("letter-discarded")          << comma << 12.5 << "x" << "12.50" << 12.5 << none;
    // An e makes 12e.50, which cannot be read, so the text is restored and one error and one beep
    // are recorded.
    QTest::newRow("bad-exponent-restored")     << comma << 12.5 << "e" << "12.50" << 12.5
                                               << QStringList{QStringLiteral("12e.50 is not a valid number")};
    // After select-all, a digit replaces the whole number, a minus leaves -.00 with value 0, and a
    // letter is discarded without touching the text.
    QTest::newRow("select-all-digit")          << comma << 12.5 << selectAll + "7" << "7.00" << 7.0 << none;
    QTest::newRow("select-all-then-minus")     << comma << 12.5 << selectAll + "-" << "-.00" << 0.0 << none;
    QTest::newRow("select-all-letter-keeps")   << comma << 12.5 << selectAll + "x" << "12.50" << 12.5 << none;
    // Percent text is read back divided by 100: 7.00% gives 0.07, and 123.50% gives 1.235.
    QTest::newRow("select-all-percent-digit")  << percent << 0.5 << selectAll + "7" << "7.00%" << 0.07 << none;
    QTest::newRow("percent-typed")             << percent << 0.125 << "3" << "123.50%" << 1.235 << none;
    // Currency edits without its sign: 3 before the separator of 3.00 gives 34.00.
    QTest::newRow("currency-edits-plain")      << currency << 3.0 << "4" << "34.00" << 34.0 << none;
    // General format discards minus as well as letters.
    QTest::newRow("general-discards-minus")    << general << 12.0 << "-x" << "12" << 12.0 << none;
    QTest::newRow("general-types-decimals")    << general << 12.0 << end + ".5" << "12.5" << 12.5 << none;
}

void TstNumberEdit::filtersAndReadsTypedKeys()
{
    QFETCH(int, numericFormat);
    QFETCH(double, start);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(double, value);
    QFETCH(QStringList, errors);
    Host host;
    auto *edit = host.add(new RecordingEdit);
    edit->setNumericFormat(TNumericFormat(numericFormat));
    edit->setValue(start);
    edit->setFocus(Qt::OtherFocusReason);
    QVERIFY(edit->hasFocus());
    // The spy is attached after focusing, so only changes caused by the typed keys are counted.
    QSignalSpy changed(edit, &TCustomNumberEdit::changed);

    typeKeys(edit, keys);
    QCOMPARE(edit->text(), expected);
    QCOMPARE(edit->value(), value);
    QCOMPARE(edit->errors, errors);
    // Every recorded error comes with exactly one beep.
    QCOMPARE(edit->beeps, errors.size());
    if (value != start)
        QVERIFY(!changed.isEmpty());
}

// Rows give the focus reason, the keys, the text before the commit, the commit method and the
// final value. Tab focus selects all, so the keys replace 12; other focus leaves the caret at the
// end, so 30 is appended to give 1230.
void TstNumberEdit::refusesTypedValueOutOfRange_data()
{
    QTest::addColumn<Qt::FocusReason>("reason");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("typed");      // the text before it is committed
    QTest::addColumn<QString>("commit");     // "leave" or "enter"
    QTest::addColumn<double>("value");       // after the commit
    QTest::addColumn<QStringList>("errors");
    const QStringList none;
    const QStringList outOfRange{QStringLiteral("Number out of range")};
    // Where 8 is the minimum, 12 is typed through 1: no key of it is refused.
    QTest::newRow("through-a-low-first-digit") << Qt::TabFocusReason << "12" << "12" << "leave" << 12.0 << none;
    QTest::newRow("through-a-low-first-digit-enter") << Qt::TabFocusReason << "9" << "9" << "enter" << 9.0 << none;
    // 3 and 30 lie outside 8..24, so the commit restores 12 and records one error.
    QTest::newRow("low-committed-on-leaving") << Qt::TabFocusReason << "3" << "3" << "leave" << 12.0 << outOfRange;
    QTest::newRow("high-committed-on-leaving") << Qt::TabFocusReason << "30" << "30" << "leave" << 12.0 << outOfRange;
    QTest::newRow("appended-committed-on-enter") << Qt::OtherFocusReason << "30" << "1230" << "enter" << 12.0
                                                 << outOfRange;
}

// Uses the node-length spin edit, whose range is 8..24 and whose starting value is 12.
void TstNumberEdit::refusesTypedValueOutOfRange()
{
    QFETCH(Qt::FocusReason, reason);
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(QString, commit);
    QFETCH(double, value);
    QFETCH(QStringList, errors);
    Host host;
    auto *edit = host.add(new RecordingSpinEdit);
    setUpNodeLength(*edit);
    QCOMPARE(edit->text(), QStringLiteral("12"));
    edit->setFocus(reason);
    QVERIFY(edit->hasFocus());

    // Keys only refuse what can never become a number; the range waits for the commit.
    QTest::keyClicks(edit, keys);
    QCOMPARE(edit->text(), typed);
    QVERIFY(edit->errors.isEmpty());
    // Before the commit, whatever has been typed, the value read back stays within 8..24.
    QVERIFY(edit->value() >= 8 && edit->value() <= 24);

    if (commit == QLatin1String("enter")) {
        QTest::keyClick(edit, Qt::Key_Return);
        // A refused value keeps the focus in the field, so the user can put it right.
        QCOMPARE(edit->hasFocus(), true);
    } else {
        host.other->setFocus(Qt::OtherFocusReason);
    }
    QCOMPARE(edit->errors, errors);
    QCOMPARE(edit->beeps, errors.size());
    QCOMPARE(edit->value(), value);
    // With zero decimals, the shown text equals the plain number.
    QCOMPARE(edit->text(), QString::number(value));
}

// The spin buttons are found by object name and take no focus. They sit at the right edge and
// split the edit's height between them exactly.
void TstNumberEdit::stepsWithSpinButtons()
{
    Host host;
    auto *edit = host.add(new RecordingSpinEdit);
    setUpNodeLength(*edit);
    auto *up = edit->findChild<QToolButton *>(QStringLiteral("btnUp"));
    auto *down = edit->findChild<QToolButton *>(QStringLiteral("btnDown"));
    QVERIFY(up && down);
    QCOMPARE(up->focusPolicy(), Qt::NoFocus);
    // At the right edge, over the full height between them.
    QCOMPARE(up->geometry().right(), edit->width() - 1);
    QCOMPARE(up->y(), 0);
    QCOMPARE(down->geometry().bottom(), edit->height() - 1);
    QCOMPARE(up->height() + down->height(), edit->height());

    // One up click from 12 gives 13; two down clicks then give 11.
    QTest::mouseClick(up, Qt::LeftButton);
    QCOMPARE(edit->value(), 13.0);
    QCOMPARE(edit->text(), QStringLiteral("13"));
    QTest::mouseClick(down, Qt::LeftButton);
    QTest::mouseClick(down, Qt::LeftButton);
    QCOMPARE(edit->value(), 11.0);
    QVERIFY(edit->errors.isEmpty());

    // At 24 an up step would leave the range, so it is refused with one error and one beep. The
    // value stays and the button is not left pressed.
    edit->setValue(24);
    QTest::mouseClick(up, Qt::LeftButton);
    QCOMPARE(edit->errors, QStringList{QStringLiteral("Number out of range")});
    QCOMPARE(edit->beeps, 1);
    QCOMPARE(edit->value(), 24.0);
    QCOMPARE(edit->text(), QStringLiteral("24"));
    QVERIFY(!up->isDown());

    // With a step of 0.5, a down step from 8 would give 7.5, below the minimum, so it is refused
    // as the second error.
    edit->setIncrement(0.5);
    edit->setValue(8);
    QTest::mouseClick(down, Qt::LeftButton);
    QCOMPARE(edit->value(), 8.0);
    QCOMPARE(edit->errors.size(), 2);

    // The Up and Down keys step as the buttons do.
    edit->setFocus();
    // From 8, Up adds the 0.5 step even though the display has zero decimals.
    QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(edit->value(), 8.5);
}

// Return does nothing by default. With ActOnEnter it moves focus on, which here lands on the plain
// line edit, and the value is unchanged.
void TstNumberEdit::enterMovesFocusWhenAsked()
{
    Host host;
    auto *edit = host.add(new RecordingEdit);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(edit->hasFocus());
    edit->setActOnEnter(true);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(host.other->hasFocus());
    QCOMPARE(edit->value(), 0.0);
}

// Read-only discards select-all typing, minus, backspace and spin clicks. The value stays 5, shown
// as 5.00 because this edit keeps the default two decimals.
void TstNumberEdit::readOnlyDiscardsKeys()
{
    Host host;
    auto *edit = host.add(new RecordingSpinEdit);
    edit->setValue(5);
    edit->setReadOnly(true);
    edit->setFocus();
    typeKeys(edit, QStringLiteral("\u25A3") + QStringLiteral("7-\u232B"));
    QTest::mouseClick(edit->findChild<QToolButton *>(QStringLiteral("btnUp")), Qt::LeftButton);
    QCOMPARE(edit->value(), 5.0);
    QCOMPARE(edit->text(), QStringLiteral("5.00"));
}

// Pasting takes the number out of formatted text such as $1,234.50 or an exponent form like 2.5E3.
// Text with no number, or with two numbers such as 1-2, is refused and leaves 7.
void TstNumberEdit::pastesNumberFromClipboard_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("currency-grouped") << "$1,234.50" << true << 1234.5 << "1,234.50";
    QTest::newRow("exponent")         << "2.5E3" << true << 2500.0 << "2,500.00";
    QTest::newRow("no-number")        << "twelve" << false << 7.0 << "7.00";
    QTest::newRow("two-numbers")      << "1-2" << false << 7.0 << "7.00";
}

// A refused paste beeps but records no error message; an accepted one does neither.
void TstNumberEdit::pastesNumberFromClipboard()
{
    QFETCH(QString, clipboard);
    QFETCH(bool, taken);
    QFETCH(double, value);
    QFETCH(QString, shown);
    Host host;
    auto *edit = host.add(new RecordingEdit);
    edit->setValue(7);
    edit->setFocus();
    QGuiApplication::clipboard()->setText(clipboard);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->value(), value);
    QCOMPARE(edit->text(), shown);
    QVERIFY(edit->errors.isEmpty());
    QCOMPARE(edit->beeps, taken ? 0 : 1);

    // The context menu's Paste reads the clipboard the same way.
    edit->setValue(7);
    // Sending a context menu event opens the edit's menu as a popup, which is then fetched as the
    // active popup widget.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(edit, &menuEvent);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction *pasteAction = nullptr;
    for (QAction *action : menu->actions()) {
        // The Paste action is the one whose text ends with the platform's native Paste shortcut
        // text.
        if (action->text().endsWith(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)))
            pasteAction = action;
    }
    QVERIFY(pasteAction);
    pasteAction->trigger();
    // Closes the menu so the popup does not stay open after the test.
    menu->close();
    QCOMPARE(edit->value(), value);
    // The second refused paste, from the menu, brings the beep count to 2.
    QCOMPARE(edit->beeps, taken ? 0 : 2);
}

// Copy and cut put the plain number 1234.5 on the clipboard, not the shown 1,234.50. Cut then
// clears the text and sets the value to 0 without an error.
void TstNumberEdit::copiesAndCutsValueAsPlainNumber()
{
    Host host;
    auto *edit = host.add(new RecordingEdit);
    edit->setNumericFormat(TNumericFormat::nfCurrency);
    edit->setValue(1234.5);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1234.5"));
    QCOMPARE(edit->text(), QStringLiteral("1,234.50"));

    // Clears the clipboard so the check after cut cannot pass on text left by the copy.
    QGuiApplication::clipboard()->clear();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1234.5"));
    QCOMPARE(edit->text(), QString());
    QCOMPARE(edit->value(), 0.0);
    QVERIFY(edit->errors.isEmpty());
}

void TstNumberEdit::showsRealErrorBox()
{
    // Answers every box that comes up, so a fault shows as a failed comparison, not a hang.
    QStringList boxTexts;
    // Polls every 10 ms for a modal QMessageBox, records its text and clicks OK. This works
    // because the box's own event loop keeps the timer running.
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&boxTexts] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxTexts << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    closer.start(10);

    TSNumberEdit edit;
    setUpNodeLength(edit);
    edit.setBeepOnError(false);
    // 30 is outside 8..24, so setValue opens one box, with beeping turned off, and the value falls
    // back to 12.
    edit.setValue(30);
    QCOMPARE(boxTexts, QStringList{QStringLiteral("Number out of range")});
    QCOMPARE(edit.value(), 12.0);

    // Typed into the focused field: one box when the field is left, and the previous
    // value is back.
    boxTexts.clear();
    Host host;
    auto *typed = host.add(new TSNumberEdit);
    setUpNodeLength(*typed);
    typed->setBeepOnError(false);
    typed->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(typed, QStringLiteral("30"));
    // No box appears while typing; the range check waits for the focus to leave.
    QVERIFY(boxTexts.isEmpty());
    host.other->setFocus(Qt::OtherFocusReason);
    QCOMPARE(boxTexts, QStringList{QStringLiteral("Number out of range")});
    QCOMPARE(typed->text(), QStringLiteral("12"));
    QCOMPARE(typed->value(), 12.0);
    // Shift+Left selects the last digit of 12, so typing 6 replaces it to give 16. That value is
    // in range, so no new box appears.
    typed->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(typed, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(typed, '6');
    QCOMPARE(typed->value(), 16.0);
    QCOMPARE(boxTexts.size(), 1);
}

// One row keeps the application font, the other sets a 30-point font on the edit.
void TstNumberEdit::keepsMinimumHeight_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::newRow("application-font") << 0;
    QTest::newRow("large-font")       << 30;
}

// The minimum height must cover four frame widths, the font height, a quarter of the smaller of
// that height and the application font's height, plus 2. For example, a frame of 1 with both
// heights 16 gives 4+16+4+2 = 26.
void TstNumberEdit::keepsMinimumHeight()
{
    QFETCH(int, pointSize);
    TSNumberEdit edit;
    if (pointSize > 0) {
        QFont font = edit.font();
        font.setPointSize(pointSize);
        edit.setFont(font);
    }
    const int border = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit);
    const int fontHeight = edit.fontMetrics().height();
    const int systemHeight = QFontMetrics(QApplication::font()).height();
    const int rule = 4 * border + fontHeight + std::min(fontHeight, systemHeight) / 4 + 2;
    // QVERIFY2 prints the actual minimum height and the required height if the check fails.
    QVERIFY2(edit.minimumHeight() >= rule, qPrintable(QStringLiteral("%1 < %2").arg(edit.minimumHeight()).arg(rule)));
    QVERIFY(edit.sizeHint().height() >= rule);
}

// QTEST_MAIN creates the QApplication that the focus, clipboard, popup and modal-box tests need.
QTEST_MAIN(TstNumberEdit)
#include "tst_numberedit.moc"
