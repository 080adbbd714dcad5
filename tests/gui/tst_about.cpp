/*
 * Tests the About box and the summary lines it shows, which AboutSummaryLines builds from an
 * application record, a takeoff record and a contact name. init fills both records with known
 * values before each test, so each data row can name the exact text expected at a 1-based line.
 * The box test shows TAboutFrm, checks its labels and memo, and confirms that the contact callback
 * is asked for the configured contact type. Reopening the box after a settings change shows the
 * new value.
 */
#include "base/aboutsummary.h"
#include "widgets/dialogs/aboutfrm.h"
#include "base/settings/apprec.h"
#include "base/records/takeoffrec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

class TstAbout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void summaryLines_data();
    void summaryLines();
    void noProjectLeavesLinesOpen();
    void boxShowsIdentityAndCurrentSettings();

private:
    // Rebuilt by init before each test; a test may change them before it builds the lines or the
    // box.
    TAppRec m_app;
    TTakeoffRec m_env;
};

void TstAbout::init()
{
    // The record is reset first, so no value from an earlier test carries over.
    m_app = TAppRec();
    m_app.AppPath = QStringLiteral("C:\\Outbridge");
    m_app.MyTemp = QStringLiteral("C:\\Temp\\Outbridge");
    m_app.PrivPath = QStringLiteral("C:\\Outbridge\\Priv\\Outbridge");
    m_app.Inbox = QStringLiteral("C:\\Outbridge\\MVInbox");
    m_app.FE_Left = QStringLiteral("Left Fin End");
    m_app.FE_Right = QStringLiteral("Right Fin End");
    m_app.MILEINDEX = 3;
    m_app.INCREFLOG = true;
    m_app.ContactType = 2;
    m_app.NodeTrunc = 12;
    m_app.IncLaborL1 = true;
    m_app.SaveLog = true;
    // InitTakeoffRec gives the takeoff record its starting values before the fields that the rows
    // check are set.
    InitTakeoffRec(m_env);
    m_env.DataPath = QStringLiteral("Q:\\Quantra");
    m_env.UserName = QStringLiteral("ADMIN");
    m_env.ProjectName = QStringLiteral("Smith House");
    m_env.ProjectPath = QStringLiteral("Q:\\Quantra\\Projects\\SMITH");
    m_env.ProjectOpen = true;
    m_env.Labels.Labor2 = QStringLiteral("Site");
}

void TstAbout::summaryLines_data()
{
    QTest::addColumn<int>("line");      // 1-based, as the box numbers them
    QTest::addColumn<QString>("text");
    QTest::newRow("1-empty")            << 1 << QString();
    QTest::newRow("2-quantra")          << 2 << "Quantra";
    QTest::newRow("3-connect")          << 3 << "\tConnect\tC:\\Outbridge";
    QTest::newRow("4-temp")             << 4 << "\tTEMP\tC:\\Temp\\Outbridge";
    QTest::newRow("6-data")             << 6 << "\tData\tQ:\\Quantra";
    QTest::newRow("7-user")             << 7 << "\tUser\tADMIN";
    QTest::newRow("10-milestones")      << 10 << "\tInclude Milestones\tNo";
    // MILEINDEX 3 from init appears as the milestone number.
    QTest::newRow("11-milestone")       << 11 << "\tMilestone\t\t3";
    QTest::newRow("12-reference")       << 12 << "\tInclude Reference field\tYes";
    QTest::newRow("15-project")         << 15 << "\tProject\tSmith House";
    QTest::newRow("16-folder")          << 16 << "\tFolder\tQ:\\Quantra\\Projects\\SMITH";
    QTest::newRow("19-inbox")           << 19 << "\tInbox\tC:\\Outbridge\\MVInbox";
    QTest::newRow("21-fe-right")        << 21 << "\tFE Right\tRight Fin End";
    // Contact type 2 and the name passed in make up this line.
    QTest::newRow("24-job-contact")     << 24 << "\tJob Contact\tContact2: Bell Builders";
    QTest::newRow("26-node-length")     << 26 << "\t\tMax node length\t12";
    QTest::newRow("27-must-have")       << 27 << "\tMust have Product ExportName\t\tNo";
    // The Labor2 label set in init, Site, appears inside this line.
    QTest::newRow("29-site-labor")      << 29 << "\tInclude Site labor Site\tYes";
    QTest::newRow("32-save-log")        << 32 << "\tSave Logfile\t\tYes";
    QTest::newRow("33-show-xml")        << 33 << "\tShow XML\t\tNo";
    QTest::newRow("34-empty")           << 34 << QString();
    QTest::newRow("35-files")           << 35 << "Files";
    QTest::newRow("36-mode")            << 36 << "\tMode\tportable (files beside the program)";
    // The settings path joins the program folder and the INI name with the platform's separator,
    // so the expected text is built the same way.
    QTest::newRow("37-settings")        << 37 << QString(QStringLiteral("\tSettings\tC:\\Outbridge") + QDir::separator() + QStringLiteral("Outbridge.INI"));
    QTest::newRow("40-private")         << 40 << "\tPrivate\tC:\\Outbridge\\Priv\\Outbridge";
    QTest::newRow("42-empty")           << 42 << QString();
}

void TstAbout::summaryLines()
{
    QFETCH(int, line);
    QFETCH(QString, text);
    const QStringList lines = AboutSummaryLines(m_app, m_env, QStringLiteral("Bell Builders"));
    // Every call yields 42 lines, so the index line - 1 is always in range.
    QCOMPARE(lines.size(), 42);
    QCOMPARE(lines.at(line - 1), text);
}

void TstAbout::noProjectLeavesLinesOpen()
{
    // Back to the starting record with no project name or path, so these lines end with nothing
    // after their last tab.
    InitTakeoffRec(m_env);
    const QStringList lines = AboutSummaryLines(m_app, m_env, QString());
    QCOMPARE(lines.at(14), QStringLiteral("\tProject\t"));
    QCOMPARE(lines.at(15), QStringLiteral("\tFolder\t"));
    QCOMPARE(lines.at(23), QStringLiteral("\tJob Contact\tContact2: "));
}

void TstAbout::boxShowsIdentityAndCurrentSettings()
{
    int askedContact = 0;
    TAboutFrm about(m_app, m_env);
    // The box gets the contact name through this callback, and the test records which contact
    // number it asks for.
    about.contactName = [&askedContact](int n) {
        askedContact = n;
        return QStringLiteral("Bell Builders");
    };
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.size(), QSize(592, 426));
    QCOMPARE(about.lblProductName->text(), QStringLiteral("Outbridge"));
    QCOMPARE(about.lblVersion->text(), QStringLiteral("File version: 1.5.0.0"));
    QVERIFY(about.lblCompiled->text().startsWith(QStringLiteral("Compiled: ")));
    QVERIFY(about.lblCopyright->text().startsWith(QStringLiteral("Copyright: ")));
    QVERIFY(about.lblComments->text().startsWith(QStringLiteral("Comments: ")));
    QVERIFY(about.lblComments->wordWrap());
    QCOMPARE(about.Memo1->document()->blockCount(), 34);
    // The box asked for contact 2, the ContactType set in init.
    QCOMPARE(askedContact, 2);
    QVERIFY(about.GetProductInfo().startsWith(QStringLiteral("Outbridge: 1.5.0.0 (")));

    // Settings changed meanwhile show the next time the box opens.
    QTest::mouseClick(about.btnOk, Qt::LeftButton);
    QVERIFY(!about.isVisible());
    m_app.NodeTrunc = 16;
    about.show();
    QCOMPARE(about.Memo1->document()->findBlockByNumber(25).text(), QStringLiteral("\t\tMax node length\t16"));
}

QTEST_MAIN(TstAbout)
#include "tst_about.moc"
