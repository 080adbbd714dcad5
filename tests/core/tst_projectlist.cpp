/*
 * Tests ProjectList, which opens the Projname table in a data folder's System folder through a
 * query that leaves out reserved libraries. It finds a project by its whole title and turns the
 * current row into a TOpenRec that points at the project's folder under Projects. initTestCase
 * writes one demo installation for the tests that only read. Other tests build a small folder with
 * writeProjname, so they control the names, accents and folder casing. The tests expect Found to
 * be false unless the short name is a plain folder name whose folder exists. The last test shows
 * the query through DatasetModel, checked by QAbstractItemModelTester.
 */
#include "base/failure.h"
#include "devtools/demo/demoinstallation.h"
#include "devtools/demo/quantralayouts.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "takeoff/datasetmodel.h"
#include "takeoff/foldercase.h"
#include "takeoff/projectlist.h"
#include "takeoff/sessionsetup.h"
#include "db/field.h"
#include "db/session.h"
#include "testpaths.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A System folder holding only Projname, with the rows given (ShortName, LongName,
// ReservedLibrary), each with a project folder.
void writeProjname(const QString &dataPath, const QList<std::tuple<QString, QString, QVariant>> &rows)
{
    // Uses the demo tool's own Projname layout, so the file matches what ProjectList opens.
    const demo::TableLayout layout = demo::projnameLayout();
    QVERIFY(QDir().mkpath(dataPath + u"/System"_s));
    paradox::TableWriter writer(dataPath + u"/System"_s, layout.fileName, layout.fields, layout.keyFieldCount);
    for (const auto &[shortName, longName, reserved] : rows) {
        // The folder is made before the row is written, so every listed short name has a project
        // folder.
        QVERIFY(QDir().mkpath(dataPath + u"/Projects/"_s + shortName));
        // The fixed modification time is the value modelShowsTheListedColumns reads back from its
        // Modified column.
        writer.append({shortName, longName, QDateTime(QDate(2024, 3, 1), QTime(9, 0)), QDate(2024, 1, 1), QVariant(),
                       reserved, u"anna"_s});
    }
    writer.close();
}

// Walks the query from its first row to the end and sorts the titles, so the comparison does not
// depend on the table's order.
QStringList titles(db::Query &query)
{
    QStringList list;
    for (query.First(); !query.Eof(); query.Next())
        list << query.FieldByName(u"LongName"_s).AsString();
    list.sort();
    return list;
}

} // namespace

class TstProjectList : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole class. Tests that need other data write their own folder.
    void initTestCase();

    void listsEveryProjectButReservedLibraries();
    void locatesWholeTitleWithoutRegardToCase_data();
    void locatesWholeTitleWithoutRegardToCase();
    void accentedTitlesMatchInAnyCase();
    void projectNeedsItsFolder_data();
    void projectNeedsItsFolder();
    void shortNameOutsideProjectsIsMissing_data();
    void shortNameOutsideProjectsIsMissing();
    void foldersCopiedInOtherCaseAreFound();
    void missingSystemFolderFails();
    void modelShowsTheListedColumns();

private:
    QTemporaryDir m_dir;
    QString m_dataPath;
    // One session is shared by every ProjectList and model in the class.
    db::Session m_session;
};

void TstProjectList::initTestCase()
{
    QVERIFY(m_dir.isValid());
    demo::DemoInstallation::Options options;
    options.lines = 10;
    m_dataPath = demo::DemoInstallation::write(m_dir.path(), options).dataPath;
}

void TstProjectList::listsEveryProjectButReservedLibraries()
{
    ProjectList list(m_session);
    list.open(m_dataPath);
    // The query text leaves out only the rows whose ReservedLibrary is 1.
    QCOMPARE(list.qryProjects().SQL(), QStringList{u"Select * from Projname where not(Projname.reservedlibrary =1)"_s});
    // databaseName is the System folder below the data path.
    QCOMPARE(list.databaseName(), joinFolder(m_dataPath, u"System"_s));
    // St. Brendan's ReservedLibrary is blank: it is listed. The library (1) is not.
    QCOMPARE(titles(list.qryProjects()), (QStringList{u"Harbourview Condominiums - Towers A & B"_s,
                                                      u"Lakeshore Dental Clinic"_s,
                                                      u"St. Brendan Elementary School Renewal"_s,
                                                      u"Westgate Retail Fit-out"_s}));
    // Four rows, which matches the four titles above.
    QCOMPARE(list.qryProjects().RecordCount(), 4);
}

void TstProjectList::locatesWholeTitleWithoutRegardToCase_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shortName"); // empty: not found

    QTest::newRow("exact") << u"Lakeshore Dental Clinic"_s << u"LAKEDENT"_s;
    QTest::newRow("other-case") << u"LAKESHORE dental clinic"_s << u"LAKEDENT"_s;
    QTest::newRow("blank-reserved-library") << u"St. Brendan Elementary School Renewal"_s << u"STBRENDAN"_s;
    // Only the whole title matches: a prefix, a reserved library's title and an empty string are
    // all not found.
    QTest::newRow("prefix-only") << u"Lakeshore"_s << QString();
    QTest::newRow("reserved-library") << u"Master Casework Library"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TstProjectList::locatesWholeTitleWithoutRegardToCase()
{
    QFETCH(QString, title);
    QFETCH(QString, shortName);
    ProjectList list(m_session);
    list.open(m_dataPath);
    QCOMPARE(list.locateTitle(title), !shortName.isEmpty());
    if (!shortName.isEmpty()) {
        // currentProject reads the row that locateTitle moved to.
        const TOpenRec rec = list.currentProject(m_dataPath);
        QVERIFY(rec.Found);
        QCOMPARE(rec.ShortName, shortName);
        // The project folder is Projects joined with the short name.
        QCOMPARE(rec.ProjPath, joinFolder(joinFolder(m_dataPath, u"Projects"_s), shortName));
    }
}

void TstProjectList::accentedTitlesMatchInAnyCase()
{
    QTemporaryDir dir;
    // One row with ReservedLibrary 0 and one with a null value, and both are listed.
    writeProjname(dir.path(), {{u"CAFE"_s, u"Café Ñandú Renovation"_s, 0}, {u"ETE"_s, u"Été Lodge"_s, QVariant()}});
    ProjectList list(m_session);
    list.open(dir.path());
    // Upper-case accented letters fold to the stored lower-case ones.
    QVERIFY(list.locateTitle(u"CAFÉ ÑANDÚ RENOVATION"_s));
    QCOMPARE(list.currentProject(dir.path()).ShortName, u"CAFE"_s);
    QVERIFY(list.locateTitle(u"été lodge"_s));
    QCOMPARE(list.currentProject(dir.path()).ShortName, u"ETE"_s);
    // An accent is not a case: the plain letters do not match.
    QVERIFY(!list.locateTitle(u"Cafe Nandu Renovation"_s));
}

void TstProjectList::projectNeedsItsFolder_data()
{
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<bool>("found");
    QTest::newRow("folder-exists") << u"HARBOUR"_s << true;
    QTest::newRow("folder-removed") << u"WESTGATE"_s << false;
    // An empty short name gives no project, even though the Projects folder itself exists.
    QTest::newRow("no-short-name") << QString() << false;
}

void TstProjectList::projectNeedsItsFolder()
{
    QFETCH(QString, shortName);
    QFETCH(bool, found);
    // projectRecord needs only the data path and the row's values. It checks the folder on disk.
    const TOpenRec rec = ProjectList::projectRecord(m_dataPath, shortName, u"Title"_s, u"pw"_s);
    QCOMPARE(rec.Found, found);
    if (found) {
        QCOMPARE(rec.LongName, u"Title"_s);
        QCOMPARE(rec.PassWord, u"pw"_s);
        QCOMPARE(rec.ShortName, shortName);
    } else {
        // When the project is not found, the record is left blank rather than half filled.
        QVERIFY(rec.ProjPath.isEmpty());
        QVERIFY(rec.LongName.isEmpty());
    }
}

void TstProjectList::shortNameOutsideProjectsIsMissing_data()
{
    QTest::addColumn<QString>("shortName");
    // Each name would leave Projects or name something other than a single plain folder.
    QTest::newRow("parent") << u".."_s;
    QTest::newRow("current") << u"."_s;
    QTest::newRow("dots-and-blank") << u".. "_s;
    QTest::newRow("subfolder") << u"a/b"_s;
    QTest::newRow("parent-by-backslash") << u"..\\x"_s;
    QTest::newRow("drive-relative") << u"C:x"_s;
#ifndef Q_OS_WIN // Windows makes no folder of such a name
    QTest::newRow("control-character") << u"a\tb"_s;
#endif
}

void TstProjectList::shortNameOutsideProjectsIsMissing()
{
    QFETCH(QString, shortName);
    // Every such folder exists (the helper makes it), so only the name can refuse it.
    QTemporaryDir dir;
    // HARBOUR sits beside the bad name, to show that only the bad row is refused.
    writeProjname(dir.path(), {{shortName, u"Escape"_s, 0}, {u"HARBOUR"_s, u"Harbour"_s, 0}});

    ProjectList list(m_session);
    list.open(dir.path());
    QVERIFY(list.locateTitle(u"Escape"_s));
    const TOpenRec rec = list.currentProject(dir.path());
    QVERIFY(!rec.Found);
    QVERIFY(rec.ProjPath.isEmpty());
    QVERIFY(rec.ShortName.isEmpty());
    // isPlainFolderName is the check that refuses these names.
    QVERIFY(!ProjectList::isPlainFolderName(shortName));

    // The plain name beside it still opens.
    QVERIFY(list.locateTitle(u"harbour"_s));
    QVERIFY(list.currentProject(dir.path()).Found);
}

void TstProjectList::foldersCopiedInOtherCaseAreFound()
{
    QTemporaryDir dir;
    writeProjname(dir.path(), {{u"HARBOUR"_s, u"Harbour"_s, 0}});
    // Every level is renamed to another case. On a case-sensitive file system the stored names
    // then no longer exist as written, so the lookup has to ignore case.
    QVERIFY(QDir(dir.path()).rename(u"System"_s, u"SYSTEM"_s));
    QVERIFY(QDir(dir.path()).rename(u"Projects/HARBOUR"_s, u"Projects/Harbour"_s));
    QVERIFY(QDir(dir.path()).rename(u"Projects"_s, u"projects"_s));

    ProjectList list(m_session);
    list.open(dir.path());
    QVERIFY(list.locateTitle(u"harbour"_s));
    const TOpenRec rec = list.currentProject(dir.path());
    QVERIFY(rec.Found);
    // The path uses the folder names as they are on disk.
    QVERIFY2(testpaths::samePath(rec.ProjPath, dir.path() + u"/projects/Harbour"_s), qPrintable(rec.ProjPath));
    // ShortName stays as the table stores it.
    QCOMPARE(rec.ShortName, u"HARBOUR"_s);
}

void TstProjectList::missingSystemFolderFails()
{
    QTemporaryDir dir;
    ProjectList list(m_session);
    // open throws Failure and leaves the list closed, and currentProject then finds nothing.
    QVERIFY_THROWS_EXCEPTION(Failure, list.open(dir.path()));
    QVERIFY(!list.isOpen());
    QVERIFY(!list.currentProject(dir.path()).Found);
}

void TstProjectList::modelShowsTheListedColumns()
{
    QTemporaryDir dir;
    writeProjname(dir.path(), {{u"CAFE"_s, u"Café Ñandú Renovation"_s, 0}, {u"ETE"_s, u"Été Lodge"_s, QVariant()}});
    ProjectList list(m_session);
    DatasetModel model;
    // The tester checks the model's consistency on every change and reports problems as test
    // failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDataset(&list.qryProjects());
    // Columns are given as field name, header and width. shortname is matched to ShortName
    // regardless of case, and an empty header falls back to the field name, as the Modified header
    // shows.
    model.setColumns({{u"LongName"_s, u"Project Title"_s, 40}, {u"shortname"_s, u"Folder"_s, 20}, {u"Modified"_s, QString(), 0}});
    // The dataset is not open yet, so the model shows no rows.
    QCOMPARE(model.rowCount(), 0);   // closed

    list.open(dir.path());
    // refresh is needed after the dataset opens before the model shows its rows.
    model.refresh();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), u"Project Title"_s);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), u"Modified"_s);
    QCOMPARE(model.columnFieldName(1), u"ShortName"_s);
    QCOMPARE(model.columnDisplayWidth(1), 20);
    QVERIFY(model.columnField(2) && model.columnField(2)->type == db::FieldType::DateTime);
    // Row 0 holds the CAFE project.
    QCOMPARE(model.data(model.index(0, 1)).toString(), u"CAFE"_s);
    QCOMPARE(model.data(model.index(0, 2), Qt::EditRole).toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    // The title search: a prefix in any case, accents folded as letters of their own.
    QCOMPARE(model.findPrefix(u"LongName"_s, u"éT"_s), 1);
    QCOMPARE(model.findPrefix(u"LongName"_s, u"CAFÉ ñ"_s), 0);
    QCOMPARE(model.findPrefix(u"LongName"_s, u"Cafe"_s), -1);
    QCOMPARE(list.qryProjects().RecNo(), 0);

    list.close();
    model.refresh();
    // After the list is closed, a refresh brings the model back to zero rows.
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TstProjectList)

#include "tst_projectlist.moc"
