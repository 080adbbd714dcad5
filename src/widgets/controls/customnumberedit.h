#pragma once

#include "widgets/controls/enumbereditcontrol.h"
#include "base/toolbox/numberformat.h"

#include <QColor>
#include <QLineEdit>

// A single-line edit for one number: shows the value formatted while unfocused, a plain
// editable number while focused, filters the typed keys, reads the text back after every
// change and refuses values outside the allowed range with an error box.
//
// Property setters raise ENumberEditControl for an invalid setting; everything the user
// does ends in the error box instead, leaving the previous value and text.
class TCustomNumberEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(double Value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(TNumericFormat NumericFormat READ numericFormat WRITE setNumericFormat)
    Q_PROPERTY(int DecimalFigures READ decimalFigures WRITE setDecimalFigures)
    Q_PROPERTY(QString CurrencySign READ currencySign WRITE setCurrencySign)
    Q_PROPERTY(QChar ThousandSeparator READ thousandSeparator WRITE setThousandSeparator)
    Q_PROPERTY(QChar Decimalseparator READ decimalSeparator WRITE setDecimalSeparator)
    Q_PROPERTY(bool RoundNumber READ roundNumber WRITE setRoundNumber)
    Q_PROPERTY(bool ParenthesisForMinus READ parenthesisForMinus WRITE setParenthesisForMinus)
    Q_PROPERTY(QColor PositiveColor READ positiveColor WRITE setPositiveColor)
    Q_PROPERTY(QColor NegativeColor READ negativeColor WRITE setNegativeColor)
    Q_PROPERTY(double MinimumAllowedValue READ minimumAllowedValue WRITE setMinimumAllowedValue)
    Q_PROPERTY(double MaximumAllowedValue READ maximumAllowedValue WRITE setMaximumAllowedValue)
    Q_PROPERTY(QString OutOfRangeErrorMessage READ outOfRangeErrorMessage WRITE setOutOfRangeErrorMessage)
    Q_PROPERTY(bool BeepOnError READ beepOnError WRITE setBeepOnError)
    Q_PROPERTY(bool ActOnEnter READ actOnEnter WRITE setActOnEnter)

public:
    ~TCustomNumberEdit() override;

    double value() const { return m_value; }
    // Outside a set range (the bounds differ) the error box is shown and the value stays.
    void setValue(double value);

    TNumericFormat numericFormat() const { return m_format.numericFormat; }
    void setNumericFormat(TNumericFormat format);
    int decimalFigures() const { return m_format.decimalFigures; }
    // Throws ENumberEditControl above 15.
    void setDecimalFigures(int figures);
    QString currencySign() const { return m_format.currencySign; }
    // Keeps at most 10 characters.
    void setCurrencySign(const QString &sign);
    QChar thousandSeparator() const { return m_format.thousandSeparator; }
    void setThousandSeparator(QChar separator);
    QChar decimalSeparator() const { return m_format.decimalSeparator; }
    void setDecimalSeparator(QChar separator);
    bool roundNumber() const { return m_roundNumber; }
    void setRoundNumber(bool round);
    bool parenthesisForMinus() const { return m_format.parenthesisForMinus; }
    void setParenthesisForMinus(bool brackets);
    QColor positiveColor() const { return m_positiveColor; }
    void setPositiveColor(const QColor &color);
    QColor negativeColor() const { return m_negativeColor; }
    void setNegativeColor(const QColor &color);

    double minimumAllowedValue() const { return m_minimum; }
    // Throws ENumberEditControl when above the maximum: set the maximum first, or use setAllowedRange().
    void setMinimumAllowedValue(double minimum);
    double maximumAllowedValue() const { return m_maximum; }
    // Throws ENumberEditControl when below the minimum.
    void setMaximumAllowedValue(double maximum);
    // Sets both bounds at once; throws ENumberEditControl when minimum > maximum.
    void setAllowedRange(double minimum, double maximum);
    // Equal bounds mean any value is allowed.
    bool hasRange() const { return m_minimum != m_maximum; }
    bool isInRange(double value) const;

    QString outOfRangeErrorMessage() const { return m_outOfRangeMessage; }
    void setOutOfRangeErrorMessage(const QString &message) { m_outOfRangeMessage = message; }
    bool beepOnError() const { return m_beepOnError; }
    void setBeepOnError(bool beep) { m_beepOnError = beep; }
    // Enter moves the focus to the next control instead of reaching the dialog.
    bool actOnEnter() const { return m_actOnEnter; }
    void setActOnEnter(bool act) { m_actOnEnter = act; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // These hide QLineEdit's: the clipboard carries the value as a plain number.
    void cut();
    void copy() const;
    // A clipboard text that is no number only beeps.
    void paste();

signals:
    void valueChanged(double value);
    // After every text change, the control's own reformatting included.
    void changed();

protected:
    explicit TCustomNumberEdit(QWidget *parent = nullptr);

    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

    // Beeps (when BeepOnError is on), then shows the error box.
    void reportError(const QString &text);
    virtual void beep();
    // Modal error box with one OK button.
    virtual void showErrorBox(const QString &text);

private:
    NumberFormat effectiveFormat() const;
    int shownFractionDigits() const;
    void storeValue(double value);
    void rebuildText();
    void setOwnText(const QString &text);
    void applyTextColor();
    void onTextChanged();
    void restoreRemembered();
    // Checks a typed value that lies outside the range when it is committed (the field is
    // left, or Enter is pressed): the error box, then the last value inside the range is
    // back. False when there was such a value.
    bool commitTyped();
    void rememberText();
    void enterEditing();
    void leaveEditing();
    int signPrefixLength(const QString &text) const;
    void toggleSign();
    void updateMinimumHeight();
    int ruleHeight() const;

    NumberFormat m_format;
    double m_value = 0;
    bool m_roundNumber = false;
    QColor m_positiveColor = Qt::black;
    QColor m_negativeColor = Qt::red;
    double m_minimum = 0;
    double m_maximum = 0;
    QString m_outOfRangeMessage;
    bool m_beepOnError = true;
    bool m_actOnEnter = false;

    // While focused the text is the plain editable number: no brackets, no currency
    // sign, and at least as many decimals as the value has.
    bool m_editing = false;
    int m_shownDecimals = 2;

    // The typed text reads as a number outside the range: typing may pass through such
    // numbers on its way to a valid one (1 on the way to 12 where 8 is the minimum), so it
    // stays, and Value keeps the last value inside the range until the text is committed.
    bool m_pendingOutOfRange = false;
    double m_lastInRange = 0;

    bool m_updating = false;       // the control's own text changes are not parsed
    bool m_settingValue = false;
    bool m_inErrorBox = false;     // the box takes the focus; that is no leaving
    int m_cursorOverride = -1;

    QString m_restoreText;
    int m_restoreCursor = 0;
    int m_restoreDecimals = 2;
};
