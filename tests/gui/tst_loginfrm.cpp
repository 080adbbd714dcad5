/*
 * Checks the login dialog: its fixed texts, a given name shown unselected with focus in the field,
 * Enter or OK accepting the name trimmed of outer blanks, a blank name keeping the dialog open,
 * Cancel or Escape rejecting while keeping the given name, and a field that stops at twenty
 * characters. Each test shows a fresh dialog through showDialog, which waits until the dialog is
 * the active window so keystrokes reach it.
 */
#include "widgets/takeoff/loginfrm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

class TstLoginFrm : public QObject
{
    Q_OBJECT

private slots:
    void showsTheGivenNameUnselected();
    void acceptsTrimmedName_data();
    void acceptsTrimmedName();
    void blankNameKeepsDialogOpen_data();
    void blankNameKeepsDialogOpen();
    void cancelEndsTheDialog_data();
    void cancelEndsTheDialog();
    void nameHoldsTwentyCharacters();

private:
    void showDialog(TLoginFrm &dialog, const QString &name);
};

// QVERIFY here returns only from this helper, so the calling test carries on after a failed wait.
void TstLoginFrm::showDialog(TLoginFrm &dialog, const QString &name)
{
    dialog.setLoginName(name);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

void TstLoginFrm::showsTheGivenNameUnselected()
{
    TLoginFrm dialog;
    QCOMPARE(dialog.windowTitle(), u"Login to Quantra"_s);
    QCOMPARE(dialog.pnlHeader->text(), u"Please Enter your User Name"_s);
    QCOMPARE(dialog.lblName->text(), u" Name"_s);
    QCOMPARE(dialog.btnOkOk->text(), u"&OK"_s);
    QCOMPARE(dialog.btnCancel->text(), u"&Cancel"_s);
    showDialog(dialog, u"anna"_s);
    QCOMPARE(dialog.edtUserName->text(), u"anna"_s);
    // The name is not selected, so typing adds to it instead of replacing it, as the next steps
    // check.
    QVERIFY(!dialog.edtUserName->hasSelectedText());
    QCOMPARE(QApplication::focusWidget(), dialog.edtUserName);

    // A keystroke adds to the name; OK without other change keeps it.
    QTest::keyClicks(dialog.edtUserName, u"x"_s);
    QCOMPARE(dialog.edtUserName->text(), u"annax"_s);
    // Backspace removes the added x before Return accepts.
    QTest::keyClick(dialog.edtUserName, Qt::Key_Backspace);
    QTest::keyClick(dialog.edtUserName, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.LoginName(), u"anna"_s);
}

void TstLoginFrm::acceptsTrimmedName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressEnter");
    QTest::addColumn<QString>("expected");
    // Outer blanks are trimmed whether Enter or the OK button accepts; inner blanks stay.
    QTest::newRow("blanks-around-enter") << u"  Bob  "_s << true << u"Bob"_s;
    QTest::newRow("blanks-around-ok-button") << u"  Bob  "_s << false << u"Bob"_s;
    QTest::newRow("inner-blank-kept") << u"Mary Ann "_s << true << u"Mary Ann"_s;
}

void TstLoginFrm::acceptsTrimmedName()
{
    QFETCH(QString, typed);
    QFETCH(bool, pressEnter);
    QFETCH(QString, expected);
    TLoginFrm dialog;
    showDialog(dialog, u"anna"_s);
    // Select all, then Delete, empties the field so only the typed text remains.
    dialog.edtUserName->selectAll();
    QTest::keyClick(dialog.edtUserName, Qt::Key_Delete);
    QTest::keyClicks(dialog.edtUserName, typed);
    if (pressEnter)
        QTest::keyClick(dialog.edtUserName, Qt::Key_Return);
    else
        QTest::mouseClick(dialog.btnOkOk, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.LoginName(), expected);
}

void TstLoginFrm::blankNameKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("typed");
    // An empty field and one holding only blanks both count as no name.
    QTest::newRow("cleared") << QString();
    QTest::newRow("blanks-only") << u"    "_s;
}

void TstLoginFrm::blankNameKeepsDialogOpen()
{
    QFETCH(QString, typed);
    TLoginFrm dialog;
    showDialog(dialog, u"anna"_s);
    dialog.edtUserName->selectAll();
    QTest::keyClick(dialog.edtUserName, Qt::Key_Delete);
    QTest::keyClicks(dialog.edtUserName, typed);
    QTest::mouseClick(dialog.btnOkOk, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    // result() keeps 0, its value before any close.
    QCOMPARE(dialog.result(), 0);
    // Focus goes back to the field after the refused OK.
    QCOMPARE(QApplication::focusWidget(), dialog.edtUserName);
    // Enter is refused in the same way.
    QTest::keyClick(dialog.edtUserName, Qt::Key_Return);
    QVERIFY(dialog.isVisible());

    // Cancel then ends it; the caller keeps its user.
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TstLoginFrm::cancelEndsTheDialog_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("cancel-button") << false;
    QTest::newRow("escape-key") << true;
}

void TstLoginFrm::cancelEndsTheDialog()
{
    QFETCH(bool, escape);
    TLoginFrm dialog;
    showDialog(dialog, u"anna"_s);
    // The typed text is appended, yet rejecting returns the name set before showing.
    QTest::keyClicks(dialog.edtUserName, u"bert"_s);
    if (escape)
        QTest::keyClick(dialog.edtUserName, Qt::Key_Escape);
    else
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.LoginName(), u"anna"_s);
}

void TstLoginFrm::nameHoldsTwentyCharacters()
{
    TLoginFrm dialog;
    showDialog(dialog, QString());
    // Twenty-six letters are typed and only the first twenty are kept, the field's limit.
    QTest::keyClicks(dialog.edtUserName, u"abcdefghijklmnopqrstuvwxyz"_s);
    QCOMPARE(dialog.edtUserName->text(), u"abcdefghijklmnopqrst"_s);
    QTest::keyClick(dialog.edtUserName, Qt::Key_Return);
    QCOMPARE(dialog.LoginName(), u"abcdefghijklmnopqrst"_s);
}

QTEST_MAIN(TstLoginFrm)

#include "tst_loginfrm.moc"
