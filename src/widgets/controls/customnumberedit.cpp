/*
 * Keeps a double in a line edit and shows it through a NumberFormat: a display form while
 * unfocused and a plainer editing form (no brackets or currency sign, m_shownDecimals decimals)
 * while focused. Text the widget writes itself goes through setOwnText or setValue, whose flags
 * make onTextChanged only emit changed; text the user types is parsed there back into m_value.
 * keyPressEvent filters and steers keys before QLineEdit edits, rememberText snapshots the last
 * accepted text an invalid edit falls back to, and an out-of-range typed value stays pending until
 * commitTyped refuses it on Enter or focus loss.
 */
#include "widgets/controls/customnumberedit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

constexpr int maxCurrencySignLength = 10;

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

TCustomNumberEdit::TCustomNumberEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_outOfRangeMessage(tr("Number out of range"))
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Every text change, typed or set, passes through onTextChanged; the flags set around the
    // widget's own writes tell the two apart.
    connect(this, &QLineEdit::textChanged, this, &TCustomNumberEdit::onTextChanged);
    // Shows the formatted initial value and takes the first restore snapshot.
    rebuildText();
    updateMinimumHeight();
}

TCustomNumberEdit::~TCustomNumberEdit() = default;

void TCustomNumberEdit::setValue(double value)
{
    // NaN and infinities are dropped without a message; an out-of-range value is reported and
    // leaves the value as it was.
    if (!std::isfinite(value))
        return;
    if (!isInRange(value)) {
        reportError(m_outOfRangeMessage);
        return;
    }
    // Keeps onTextChanged from parsing back the text this call writes.
    m_settingValue = true;
    storeValue(value);
    // While editing, every decimal of a value set from outside (a paste) stays visible,
    // or the next typed key would read back a rounded number.
    if (m_editing)
        m_shownDecimals = std::max(m_shownDecimals, shownFractionDigits());
    rebuildText();
    m_settingValue = false;
}

void TCustomNumberEdit::setNumericFormat(TNumericFormat format)
{
    if (m_format.numericFormat == format)
        return;
    m_format.numericFormat = format;
    // Changing the format while editing keeps every decimal the value has, and at least the
    // configured count.
    if (m_editing)
        m_shownDecimals = std::max(m_format.decimalFigures, shownFractionDigits());
    rebuildText();
}

void TCustomNumberEdit::setDecimalFigures(int figures)
{
    if (figures < 0 || figures > NumberFormat::maxDecimalFigures)
        throw ENumberEditControl(tr("Invalid number of decimal figures"));
    if (m_format.decimalFigures == figures)
        return;
    m_format.decimalFigures = figures;
    // Outside editing the shown count follows the setting exactly; while editing it never drops
    // below the value's own decimals.
    m_shownDecimals = m_editing ? std::max(figures, shownFractionDigits()) : figures;
    rebuildText();
}

void TCustomNumberEdit::setCurrencySign(const QString &sign)
{
    // The sign is cut to ten characters before comparing, so only the kept part counts as a
    // change.
    const QString kept = sign.left(maxCurrencySignLength);
    if (m_format.currencySign == kept)
        return;
    m_format.currencySign = kept;
    rebuildText();
}

void TCustomNumberEdit::setThousandSeparator(QChar separator)
{
    if (m_format.thousandSeparator == separator)
        return;
    m_format.thousandSeparator = separator;
    rebuildText();
}

void TCustomNumberEdit::setDecimalSeparator(QChar separator)
{
    if (m_format.decimalSeparator == separator)
        return;
    m_format.decimalSeparator = separator;
    rebuildText();
}

void TCustomNumberEdit::setRoundNumber(bool round)
{
    if (m_roundNumber == round)
        return;
    m_roundNumber = round;
    rebuildText();
}

void TCustomNumberEdit::setParenthesisForMinus(bool brackets)
{
    if (m_format.parenthesisForMinus == brackets)
        return;
    m_format.parenthesisForMinus = brackets;
    rebuildText();
}

void TCustomNumberEdit::setPositiveColor(const QColor &color)
{
    if (m_positiveColor == color)
        return;
    m_positiveColor = color;
    rebuildText();
}

void TCustomNumberEdit::setNegativeColor(const QColor &color)
{
    if (m_negativeColor == color)
        return;
    m_negativeColor = color;
    rebuildText();
}

void TCustomNumberEdit::setMinimumAllowedValue(double minimum)
{
    // Checked against the current maximum, so moving a range upward takes setAllowedRange: going
    // from 0..10 to 20..30, setMinimumAllowedValue(20) would throw.
    if (minimum > m_maximum)
        throw ENumberEditControl(tr("Minimum allowed value cannot be larger than the maximum allowed value."));
    m_minimum = minimum;
}

void TCustomNumberEdit::setMaximumAllowedValue(double maximum)
{
    if (maximum < m_minimum)
        throw ENumberEditControl(tr("Maximum allowed value cannot be smaller than the minimum allowed value."));
    m_maximum = maximum;
}

void TCustomNumberEdit::setAllowedRange(double minimum, double maximum)
{
    if (minimum > maximum)
        throw ENumberEditControl(tr("Minimum allowed value cannot be larger than the maximum allowed value."));
    m_minimum = minimum;
    m_maximum = maximum;
}

bool TCustomNumberEdit::isInRange(double value) const
{
    // With no range every value passes.
    return !hasRange() || (value >= m_minimum && value <= m_maximum);
}

QSize TCustomNumberEdit::sizeHint() const
{
    QSize size = QLineEdit::sizeHint();
    // Never lower than the height rule, whatever the base class suggests.
    size.setHeight(std::max(size.height(), ruleHeight()));
    return size;
}

QSize TCustomNumberEdit::minimumSizeHint() const
{
    QSize size = QLineEdit::minimumSizeHint();
    size.setHeight(std::max(size.height(), ruleHeight()));
    return size;
}

void TCustomNumberEdit::cut()
{
    // Without a selection to remove, cut only copies.
    if (isReadOnly() || !hasSelectedText()) {
        copy();
        return;
    }
    // The whole value goes to the clipboard, not just the selection; the snapshot lets an
    // unparsable remainder restore the text from before the cut.
    copy();
    rememberText();
    del();
}

void TCustomNumberEdit::copy() const
{
    // The stored value is copied in general form, whatever part of the text is selected.
    QGuiApplication::clipboard()->setText(m_format.generalForm(m_value));
}

void TCustomNumberEdit::paste()
{
    if (isReadOnly())
        return;
    // The clipboard replaces the value as a whole instead of being inserted at the caret; text
    // that does not parse only beeps, with no error box.
    const QString cleaned = m_format.cleanText(QGuiApplication::clipboard()->text());
    const std::optional<double> number = m_format.parse(cleaned);
    if (!number) {
        beep();
        return;
    }
    setValue(*number);
}

NumberFormat TCustomNumberEdit::effectiveFormat() const
{
    // While editing, brackets and the currency sign are dropped so only the number is edited, and
    // the decimals follow m_shownDecimals.
    NumberFormat format = m_format;
    if (m_editing) {
        format.parenthesisForMinus = false;
        format.currencySign.clear();
        format.decimalFigures = m_shownDecimals;
    }
    return format;
}

int TCustomNumberEdit::shownFractionDigits() const
{
    const int digits = NumberFormat::fractionDigits(m_value);
    // A percent shows the value times 100, so two fewer decimals: a value with three fraction
    // digits, 0.125, shows as 12.5 with one.
    return m_format.numericFormat == TNumericFormat::nfPercent ? std::max(0, digits - 2) : digits;
}

void TCustomNumberEdit::storeValue(double value)
{
    // The last in-range value is recorded even when unchanged, as the fallback for commitTyped;
    // valueChanged fires only on a real change.
    if (isInRange(value))
        m_lastInRange = value;
    if (m_value == value)
        return;
    m_value = value;
    emit valueChanged(m_value);
}

void TCustomNumberEdit::rebuildText()
{
    const NumberFormat format = effectiveFormat();
    // With rounding on, the stored value itself is rounded to the shown decimals, so valueChanged
    // can fire from a format change.
    if (m_roundNumber && format.numericFormat != TNumericFormat::nfGeneral)
        storeValue(NumberFormat::roundHalfAwayFromZero(m_value, format.decimalFigures));
    setOwnText(format.displayText(m_value));
    applyTextColor();
    // The text now shows m_value, so nothing typed is pending, and the snapshot is retaken from
    // it.
    m_pendingOutOfRange = false;
    m_restoreText = text();
    m_restoreCursor = cursorPosition();
    m_restoreDecimals = m_shownDecimals;
}

void TCustomNumberEdit::setOwnText(const QString &text)
{
    // The flag is restored rather than cleared, so a nested call leaves an outer caller's flag
    // set.
    const bool wasUpdating = m_updating;
    m_updating = true;
    setText(text);
    m_updating = wasUpdating;
}

void TCustomNumberEdit::applyTextColor()
{
    // A disabled field keeps the style's greyed text.
    const QColor color = m_value < 0 ? m_negativeColor : m_positiveColor;
    QPalette pal = palette();
    pal.setColor(QPalette::Active, QPalette::Text, color);
    pal.setColor(QPalette::Inactive, QPalette::Text, color);
    setPalette(pal);
}

void TCustomNumberEdit::rememberText()
{
    m_restoreText = text();
    m_restoreCursor = cursorPosition();
    m_restoreDecimals = m_shownDecimals;
}

void TCustomNumberEdit::restoreRemembered()
{
    m_shownDecimals = m_restoreDecimals;
    setOwnText(m_restoreText);
    setCursorPosition(std::min<int>(m_restoreCursor, m_restoreText.size()));
}

void TCustomNumberEdit::onTextChanged()
{
    // Text written by the widget itself is already right; only listeners are told.
    if (m_updating || m_settingValue) {
        emit changed();
        return;
    }

    const QString shown = text();
    // toggleSign sets m_cursorOverride because setText moves the caret to the end before this
    // runs.
    const int cursor = m_cursorOverride >= 0 ? m_cursorOverride : cursorPosition();
    m_cursorOverride = -1;
    const NumberFormat format = effectiveFormat();
    const QChar separator = format.decimalSeparator;
    const QString cleaned = format.cleanText(shown);
    const std::optional<double> number = format.parse(cleaned);

    // Half-typed texts ("-", "-.", an emptied field) stand for 0 and stay as typed, so
    // the user can go on typing. A "-." text holding digits other than zeros is a real
    // number (the display of -0.5 is "-.50") and is read like any other.
    QString unsignedShown = shown;
    // A leading currency sign is skipped so "$-." counts as half-typed like "-.".
    if (format.numericFormat == TNumericFormat::nfCurrency && !format.currencySign.isEmpty()
        && unsignedShown.startsWith(format.currencySign))
        unsignedShown.remove(0, format.currencySign.size());
    const bool minusSeparator = unsignedShown.startsWith(QLatin1Char('-') + QString(separator))
        && (!number || *number == 0);
    // The formatted zero, such as "0.00"; a text equal to it or to "-0.00" counts as half-typed
    // too and keeps its minus.
    const QString zero = format.formatNumber(0);
    if (minusSeparator || cleaned.isEmpty() || cleaned == QLatin1String("-") || cleaned == zero
        || cleaned == QLatin1Char('-') + zero) {
        storeValue(0);
        // The zero is kept even outside the range, marked pending until commitTyped.
        m_pendingOutOfRange = !isInRange(0);
        applyTextColor();
        // The caret stays where the typing left it, since the text is not rewritten.
        setCursorPosition(std::clamp<int>(cursor, 0, shown.size()));
        emit changed();
        return;
    }

    if (!number) {
        // The error box comes first, then the last accepted text returns.
        reportError(tr("%1 is not a valid number").arg(cleaned));
        restoreRemembered();
        emit changed();
        return;
    }

    double newValue = *number;
    // A leading bracket marks a negative value, so the parsed number is negated.
    if (shown.startsWith(QLatin1Char('(')))
        newValue = -newValue;
    if (format.numericFormat == TNumericFormat::nfPercent)
        newValue /= 100;
    if (!isInRange(newValue)) {
        // Kept as typed; checked when committed (commitTyped).
        m_pendingOutOfRange = true;
        // Snapshotted so a later invalid edit returns to this out-of-range text rather than an
        // older one.
        rememberText();
        emit changed();
        return;
    }

    m_pendingOutOfRange = false;
    storeValue(newValue);
    if (format.numericFormat == TNumericFormat::nfGeneral) {
        // The plain form is already what was typed; rewriting it would eat a trailing
        // separator or zero before the user gets to the next digit.
        applyTextColor();
        rememberText();
        emit changed();
        return;
    }

    const int sepBefore = shown.indexOf(separator);
    const bool inDecimals = sepBefore >= 0 && cursor > sepBefore;
    const int fromEnd = shown.size() - cursor;
    // Example with grouping: "123.00" with the caret after "3" becomes "1234.00" on typing 4;
    // fromEnd is 3, the rebuilt "1,234.00" has 8 characters, so the caret goes to 5, still right
    // after the 4.
    rebuildText();
    // When a typed negative number reads as 0 the format drops its minus; it is put back so the
    // sign the user typed stays.
    if (m_value == 0 && cleaned.startsWith(QLatin1Char('-')) && !text().startsWith(QLatin1Char('-')))
        setOwnText(QLatin1Char('-') + text());
    const QString rebuilt = text();
    const int sepAfter = rebuilt.indexOf(separator);
    // In the whole part the caret keeps its distance from the end (grouping may add a
    // character in front); in the decimals it keeps its place after the separator.
    int position = inDecimals && sepAfter >= 0 ? sepAfter + (cursor - sepBefore) : rebuilt.size() - fromEnd;
    setCursorPosition(std::clamp<int>(position, 0, rebuilt.size()));
    rememberText();
    emit changed();
}

// Returns how many leading characters are sign and currency: "$-12" and "($12" give 2, "-12" gives
// 1. Typed keys are kept out of this prefix.
int TCustomNumberEdit::signPrefixLength(const QString &text) const
{
    const NumberFormat format = effectiveFormat();
    int length = 0;
    if (format.numericFormat == TNumericFormat::nfCurrency && !format.currencySign.isEmpty()
        && text.startsWith(format.currencySign))
        length = format.currencySign.size();
    if (length < text.size() && (text.at(length) == QLatin1Char('-') || text.at(length) == QLatin1Char('(')))
        ++length;
    // "($" when brackets come before the currency sign.
    if (length == 1 && text.startsWith(QLatin1Char('(')) && format.numericFormat == TNumericFormat::nfCurrency
        && !format.currencySign.isEmpty() && text.mid(1).startsWith(format.currencySign))
        length += format.currencySign.size();
    return length;
}

void TCustomNumberEdit::toggleSign()
{
    const NumberFormat format = effectiveFormat();
    QString shown = text();
    int cursor = cursorPosition();
    // Any minus found is removed, wherever it is; the caret moves left when it stood after it.
    const int minus = shown.indexOf(QLatin1Char('-'));
    if (minus >= 0) {
        shown.remove(minus, 1);
        if (cursor > minus)
            --cursor;
    } else {
        int at = 0;
        if (format.numericFormat == TNumericFormat::nfCurrency && !format.currencySign.isEmpty()
            && shown.startsWith(format.currencySign))
            at = format.currencySign.size();
        // A leading zero becomes the minus, so "0.50" turns into "-.50", which onTextChanged reads
        // as -0.5.
        if (at < shown.size() && shown.at(at) == QLatin1Char('0')) {
            shown[at] = QLatin1Char('-');
        } else {
            shown.insert(at, QLatin1Char('-'));
            if (cursor >= at)
                ++cursor;
        }
    }
    m_cursorOverride = cursor;
    // Goes through onTextChanged like typing; the override carries the caret past setText.
    setText(shown);
    m_cursorOverride = -1;
}

void TCustomNumberEdit::keyPressEvent(QKeyEvent *event)
{
    // Clipboard shortcuts go through the value rather than QLineEdit's text handling.
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    if (event == QKeySequence::Cut) {
        cut();
        event->accept();
        return;
    }
    if (event == QKeySequence::Paste) {
        paste();
        event->accept();
        return;
    }

    const bool isEnter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isEnter) {
        // A value outside the range is refused here, before a dialog's default button
        // could take the last valid one unseen.
        if (!commitTyped()) {
            event->accept();
            return;
        }
        // m_actOnEnter moves the focus on, and the key is consumed.
        if (m_actOnEnter) {
            focusNextPrevChild(true);
            event->accept();
            return;
        }
        // Left to QLineEdit, so the dialog's default button still answers Enter.
        QLineEdit::keyPressEvent(event);
        return;
    }

    const bool isBackspace = event->key() == Qt::Key_Backspace;
    const QString typed = event->text();
    // A printable character without Ctrl, Alt or Meta counts as typed; everything else goes on to
    // QLineEdit.
    const bool isCharacter = !typed.isEmpty() && typed.at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!isBackspace && !isCharacter) {
        // Navigation, Delete and shortcuts: the change handling reads what they leave.
        if (!isReadOnly())
            rememberText();
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (isReadOnly())
        return;

    const NumberFormat format = effectiveFormat();
    const QChar separator = format.decimalSeparator;
    const QChar key = isBackspace ? QChar() : typed.at(0);
    const bool isDigit = !isBackspace && isAsciiDigit(key);
    const bool isSeparator = !isBackspace && key == separator;
    const bool isGeneral = format.numericFormat == TNumericFormat::nfGeneral;
    // In the general format only digits, the separator and backspace pass; other formats also let
    // signs and exponent letters through.
    const bool passesFilter = isBackspace || isDigit || isSeparator
        || (!isGeneral
            && (key == QLatin1Char('+') || key == QLatin1Char('-') || key == QLatin1Char('E')
                || key == QLatin1Char('e')));

    rememberText();

    // With the whole text selected, a digit replaces the value: typing 5 gives 5, or 0.05 in a
    // percent field.
    if (!text().isEmpty() && selectedText() == text()) {
        if (isDigit) {
            const double digit = key.digitValue();
            const double typedValue = format.numericFormat == TNumericFormat::nfPercent ? digit / 100 : digit;
            if (isInRange(typedValue)) {
                setValue(typedValue);
            } else {
                // The first digit of a longer number: shown, checked when committed.
                setOwnText(format.displayText(typedValue));
                m_pendingOutOfRange = true;
                rememberText();
                emit changed();
            }
            const QString now = text();
            const auto firstDigit = std::find_if(now.cbegin(), now.cend(), isAsciiDigit);
            // The caret goes right after the first digit, so the next digit lands behind it.
            if (firstDigit != now.cend())
                setCursorPosition(int(firstDigit - now.cbegin()) + 1);
            return;
        }
        // A key that would clear the selection starts again from 0; a refused key
        // leaves the value alone.
        if (!passesFilter)
            return;
        if (isInRange(0)) {
            setValue(0);
        } else {
            setOwnText(format.displayText(0));
            m_pendingOutOfRange = true;
        }
        // The caret goes to the separator, so typing continues in the whole part.
        const int sep = text().indexOf(separator);
        setCursorPosition(sep >= 0 ? sep : text().size());
        rememberText();
    }

    const QString shown = text();
    const int sep = shown.indexOf(separator);
    int cursor = cursorPosition();

    // While editing, a digit typed into the decimals with all shown places filled adds a place, up
    // to maxDecimalFigures; backspace in the decimals takes one back, never below the setting or
    // below one.
    if (m_editing && m_format.decimalFigures > 0 && sep >= 0 && !hasSelectedText()) {
        if (isDigit && cursor > sep && shownFractionDigits() >= m_shownDecimals
            && m_shownDecimals < NumberFormat::maxDecimalFigures)
            ++m_shownDecimals;
        else if (isBackspace && cursor > sep + 1 && m_shownDecimals >= 2
                 && m_shownDecimals > m_format.decimalFigures)
            --m_shownDecimals;
    }

    if (!passesFilter)
        return;

    // Backspace just after the separator steps over it, so the last whole digit is deleted instead
    // of the separator.
    if (isBackspace && sep >= 0 && cursor == sep + 1 && !hasSelectedText()) {
        cursor = sep;
        setCursorPosition(cursor);
    }
    if (!isBackspace) {
        const int prefix = signPrefixLength(shown);
        // Keys typed into the sign or currency prefix are moved to just after it.
        if (cursor < prefix && !hasSelectedText()) {
            cursor = prefix;
            setCursorPosition(cursor);
        }
    }

    if (isSeparator) {
        // A separator key jumps into the decimals instead of adding a second separator; formats
        // other than general drop it when there is none.
        if (sep >= 0) {
            setCursorPosition(sep + 1);
            return;
        }
        // A whole number in the plain form has no separator to jump to; let it be typed.
        if (!isGeneral)
            return;
    }

    // Backspace right after the currency sign does nothing, so the sign cannot be erased.
    if (isBackspace && format.numericFormat == TNumericFormat::nfCurrency && !format.currencySign.isEmpty()
        && shown.startsWith(format.currencySign) && cursor == format.currencySign.size() && !hasSelectedText())
        return;

    // A minus toggles the sign wherever the caret is, instead of being inserted.
    if (key == QLatin1Char('-')) {
        toggleSign();
        return;
    }

    QLineEdit::keyPressEvent(event);
}

void TCustomNumberEdit::focusInEvent(QFocusEvent *event)
{
    // Only a focus-in outside editing enters it; a focus returning from the menu or error box
    // keeps the edit state.
    if (!m_editing)
        enterEditing();
    QLineEdit::focusInEvent(event);
}

void TCustomNumberEdit::focusOutEvent(QFocusEvent *event)
{
    // The context menu and our own error box take the focus for a moment only.
    if (m_editing && event->reason() != Qt::PopupFocusReason && !m_inErrorBox)
        leaveEditing();
    QLineEdit::focusOutEvent(event);
}

void TCustomNumberEdit::enterEditing()
{
    m_editing = true;
    // Every decimal of the value stays visible while editing, and at least the configured count.
    m_shownDecimals = std::max(m_format.decimalFigures, shownFractionDigits());
    rebuildText();
    const QString shown = text();
    const int sep = shown.indexOf(m_format.decimalSeparator);
    int position = shown.size();
    // The caret starts before the separator when decimals are shown, or else before a trailing "%"
    // or ")", so typing goes into the whole part.
    if (sep >= 0 && m_shownDecimals > 0)
        position = sep;
    else if (shown.endsWith(QLatin1Char('%')) || shown.endsWith(QLatin1Char(')')))
        position = shown.size() - 1;
    setCursorPosition(position);
    // rebuildText took its snapshot before the caret moved, so the restore position is set again.
    m_restoreCursor = position;
}

bool TCustomNumberEdit::commitTyped()
{
    // True when nothing typed is pending; otherwise the error is shown, the last in-range value
    // returns and false tells Enter to stop.
    if (!m_pendingOutOfRange)
        return true;
    m_pendingOutOfRange = false;
    reportError(m_outOfRangeMessage);
    storeValue(m_lastInRange);
    rebuildText();
    emit changed();
    return false;
}

void TCustomNumberEdit::leaveEditing()
{
    // Commits first, so an out-of-range value is undone before the display form comes back.
    commitTyped();
    m_editing = false;
    m_shownDecimals = m_format.decimalFigures;
    rebuildText();
}

void TCustomNumberEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // Route the clipboard actions through the value, as the shortcuts are. The standard
    // actions carry no names; they are known by the shortcut their text ends with.
    const auto reroute = [this, menu](QKeySequence::StandardKey key, auto slot) {
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        if (shortcut.isEmpty())
            return;
        for (QAction *action : menu->actions()) {
            if (action->text().endsWith(QLatin1Char('\t') + shortcut)) {
                // Every connection to triggered is cut, so QLineEdit's own handler no longer runs
                // alongside.
                disconnect(action, &QAction::triggered, nullptr, nullptr);
                connect(action, &QAction::triggered, this, slot);
            }
        }
    };
    reroute(QKeySequence::Cut, &TCustomNumberEdit::cut);
    reroute(QKeySequence::Copy, &TCustomNumberEdit::copy);
    reroute(QKeySequence::Paste, &TCustomNumberEdit::paste);
    // popup() returns at once, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TCustomNumberEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // The height rule reads font and frame metrics, so it is redone when either changes.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateMinimumHeight();
}

void TCustomNumberEdit::reportError(const QString &text)
{
    if (m_beepOnError)
        beep();
    // Saved and restored so nested reports keep the flag; focusOutEvent reads it to stay in
    // editing while the modal box has the focus.
    const bool wasInBox = m_inErrorBox;
    m_inErrorBox = true;
    showErrorBox(text);
    m_inErrorBox = wasInBox;
}

void TCustomNumberEdit::beep()
{
    QApplication::beep();
}

void TCustomNumberEdit::showErrorBox(const QString &text)
{
    QMessageBox::critical(this, tr("Error"), text, QMessageBox::Ok);
}

int TCustomNumberEdit::ruleHeight() const
{
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int fontHeight = fontMetrics().height();
    const int systemFontHeight = QFontMetrics(QApplication::font()).height();
    // Four frame widths, the font height, a quarter of the smaller of the font and application
    // font heights, plus 2: border 1 and both fonts 16 give 4 + 16 + 4 + 2 = 26.
    return 4 * border + fontHeight + std::min(fontHeight, systemFontHeight) / 4 + 2;
}

void TCustomNumberEdit::updateMinimumHeight()
{
    setMinimumHeight(ruleHeight());
    updateGeometry();
}
