/*
 * Checks the demo installation writer. It must produce one Paradox table per layout in every
 * project folder, system tables, an archive project space and a registry file: a Wine text
 * registry off Windows, or a regedit file on Windows. It must also produce byte-identical output
 * for a repeated seed, and its command-line front end must report bad options. initTestCase writes
 * one installation that most tests only read through m_result and m_main. sameSeedSameBytes and
 * command write their own trees, while the escape tests need no files. The helpers hash trees,
 * read tables and columns by name, and reverse the registry escaping.
 */
#include "testpaths.h"

#include "devtools/demo/demoinstallation.h"
#include "devtools/demo/quantralayouts.h"
#include "devtools/demo/wineregistryfile.h"
#include "paradox/paradoxtable.h"
#include "takeoff/registry.h"
#include "takeoff/regeditfilestore.h"
#include "testfiles.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every regular file under dir with the SHA-1 of its bytes, by relative path.
QMap<QString, QByteArray> fingerprint(const QString &dir)
{
    // QMap keeps paths sorted, so two results compare equal only when they hold the same relative
    // paths with the same hashes. Files that fail to open are left out.
    QMap<QString, QByteArray> result;
    QDirIterator it(dir, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            result.insert(QDir(dir).relativeFilePath(path),
                          QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
    }
    return result;
}

// Opens the table again and reads every record on each call, so the rows always reflect the bytes
// on disk.
QList<QVariantList> rows(const QString &folder, const QString &table)
{
    return paradox::Table::open(folder, table)->readAll();
}

// Returns -1 when no field matches, which lets tests assert that a column is absent. Names match
// case-insensitively.
int column(const QString &folder, const QString &table, const QString &name)
{
    const auto t = paradox::Table::open(folder, table);
    for (int i = 0; i < t->fields().size(); ++i) {
        if (t->fields().at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The values of a registry file by key path (with single backslashes) and value name.
using RegistryValues = QHash<QString, QHash<QString, QString>>;

// Reverses the registry escaping. "\x" takes exactly four hex digits as one UTF-16 unit, a known
// control letter becomes its control character, and any other escaped character, such as a
// backslash or quote, stands for itself.
QString unescape(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied as is.
        if (text.at(i) != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += text.at(i);
            continue;
        }
        const QChar next = text.at(++i);
        if (next == QLatin1Char('x')) {
            // For "\x00e9a", i sits on 'x', mid reads "00e9" to give é, and i += 4 leaves it on
            // the last digit, so the following 'a' is copied as plain text.
            out += QChar(char16_t(text.mid(i + 1, 4).toUShort(nullptr, 16)));
            i += 4;
        } else {
            static const QHash<QChar, QChar> controls{{u'a', u'\a'}, {u'b', u'\b'}, {u't', u'\t'},
                                                      {u'n', u'\n'}, {u'v', u'\v'}, {u'f', u'\f'},
                                                      {u'r', u'\r'}};
            out += controls.value(next, next);
        }
    }
    return out;
}

} // namespace

// QTest runs private slots in declaration order, with initTestCase first, so the shared
// installation exists before any test that reads it.
class TstMakeDemo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void writesEveryTable();
    void tablesReadBack();
    void sameSeedSameBytes();
    void registryFile();
    void registryEscape_data();
    void registryEscape();
    void regeditFileReadsBack();
    void takeoffExercisesTheRules();
    void locationsNestDeep();
    void systemTables();
    void olderProjectSpaceHasNoCostType();
    void command_data();
    void command();

private:
    // Holds the shared installation for the whole run and is removed with the test object.
    QTemporaryDir m_dir;
    // Counts and paths reported by the writer; tests compare them with what the tables actually
    // hold.
    demo::DemoInstallation::Result m_result;
    // First project folder; the counts in m_result.main describe this folder.
    QString m_main;
};

// Fixed seed and sizes make the rare cases that later tests look for reproducible.
void TstMakeDemo::initTestCase()
{
    QVERIFY(m_dir.isValid());
    demo::DemoInstallation::Options options;
    options.projects = 5;
    options.lines = 400;
    options.seed = 11;
    m_result = demo::DemoInstallation::write(m_dir.path(), options);
    QCOMPARE(m_result.projectFolders.size(), 5);
    m_main = m_result.projectFolders.constFirst();
}

void TstMakeDemo::writesEveryTable()
{
    for (const QString &folder : std::as_const(m_result.projectFolders)) {
        for (const demo::TableLayout &layout : demo::projectLayouts()) {
            const auto table = paradox::Table::open(folder, layout.fileName);
            QVERIFY2(table->recordCount() > 0, qPrintable(folder + u": "_s + layout.fileName));
            QCOMPARE(table->keyFieldCount(), layout.keyFieldCount);
            QCOMPARE(table->fields().size(), layout.fields.size());
            for (int i = 0; i < layout.fields.size(); ++i) {
                QCOMPARE(table->fields().at(i).name, layout.fields.at(i).name);
                QCOMPARE(table->fields().at(i).type, layout.fields.at(i).type);
            }
            // A keyed table comes with its primary index.
            const QString base = QFileInfo(table->fileName()).completeBaseName();
            // The index file must exist exactly when the layout has key fields, so an unkeyed
            // table with a stray .px also fails.
            QCOMPARE(QFileInfo::exists(folder + u"/"_s + base + u".px"_s), layout.keyFieldCount > 0);
        }
    }
    const QString system = m_result.dataPath + u"/System"_s;
    // Looked up both with and without the .db extension.
    QVERIFY(!paradox::Table::findFile(system, u"Projname"_s).isEmpty());
    QVERIFY(!paradox::Table::findFile(system, u"Users.db"_s).isEmpty());
}

void TstMakeDemo::tablesReadBack()
{
    QCOMPARE(rows(m_main, u"toff_prd"_s).size(), qsizetype(m_result.main.lines));
    QCOMPARE(rows(m_main, u"toff_opt"_s).size(), qsizetype(m_result.main.options));
    QCOMPARE(rows(m_main, u"TOFF_CST"_s).size(), qsizetype(m_result.main.costs));
    QCOMPARE(rows(m_main, u"Location"_s).size(), qsizetype(m_result.main.locations));
    QCOMPARE(rows(m_main, u"phase"_s).size(), qsizetype(m_result.main.phases));

    // Records come back in key order, with unique keys.
    qint64 last = 0;
    for (const QVariantList &r : rows(m_main, u"toff_prd"_s)) {
        QVERIFY(r.at(0).toLongLong() > last);
        last = r.at(0).toLongLong();
    }
    // Memo text longer than the record's part reads back whole from the .mb file.
    bool longScope = false;
    // The column is found by name because its position depends on the layout.
    const int scope = column(m_main, u"Location"_s, u"SCOPE"_s);
    for (const QVariantList &r : rows(m_main, u"Location"_s))
        longScope = longScope || r.at(scope).toString().size() > 60;
    QVERIFY(longScope);
}

// Writing the same options twice into the same folder must give identical files. A different seed
// must keep the same set of files while changing the data tables.
void TstMakeDemo::sameSeedSameBytes()
{
    QTemporaryDir dir;
    demo::DemoInstallation::Options options;
    options.lines = 150;
    options.seed = 5;
    demo::DemoInstallation::write(dir.path(), options);
    const auto first = fingerprint(dir.path());
    QVERIFY(first.contains(u"data/Projects/HARBOUR/toff_prd.db"_s));
#ifdef Q_OS_WIN
    QVERIFY(first.contains(u"Quantra.reg"_s));
#else
    QVERIFY(first.contains(u"wineprefix/system.reg"_s));
#endif

    // Rewrites over the existing tree; an equal fingerprint also shows that no file was added or
    // left behind.
    demo::DemoInstallation::write(dir.path(), options);
    QCOMPARE(fingerprint(dir.path()), first);

    options.seed = 6;
    demo::DemoInstallation::write(dir.path(), options);
    const auto other = fingerprint(dir.path());
    // The seed changes contents, not which files exist.
    QCOMPARE(other.keys(), first.keys());
    for (const QString &table : {u"toff_prd.db"_s, u"toff_opt.db"_s, u"TOFF_CST.db"_s, u"Location.db"_s}) {
        const QString path = u"data/Projects/HARBOUR/"_s + table;
        QVERIFY2(other.value(path) != first.value(path), qPrintable(path));
    }
}

void TstMakeDemo::registryFile()
{
#ifdef Q_OS_WIN
    // On Windows the keys come as a regedit file to import; the program's reader of such
    // files reads it as Windows would.
    QCOMPARE(QFileInfo(m_result.registryFile).fileName(), u"Quantra.reg"_s);
    RegeditFileStore store(m_result.registryFile, QString());
    Registry reg(store);
    reg.setRootKey(TRegRoots::LOCAL_MACHINE);
    QVERIFY(reg.openKey(u"SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM"_s, false));
    QCOMPARE(reg.readString(u"DATAPATH"_s), QDir::toNativeSeparators(m_result.dataPath));
    QCOMPARE(reg.readString(u"LASTUSER"_s), u"anna"_s);
    // On Windows the test ends here; everything below checks the Wine text format.
    return;
#endif
    QFile file(m_result.registryFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Every byte must be below 128, so any non-ASCII text has to appear in escaped \x form.
    for (const char c : bytes)
        QVERIFY2(uchar(c) < 128, "the file is ASCII");
    const QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    QVERIFY(lines.size() > 4);
    QCOMPARE(lines.at(0), u"WINE REGISTRY Version 2"_s);
    QCOMPARE(lines.at(1), u";; All keys relative to \\\\Machine"_s);
    QVERIFY(lines.contains(u"#arch=win64"_s));

    // A key line is "[path] number"; the number is matched but not checked.
    static const QRegularExpression keyLine(uR"re(^\[(.+)\] (\d+)$)re"_s);
    // Name and data are quoted strings in which a backslash escapes the next character, so escaped
    // quotes stay inside the capture.
    static const QRegularExpression valueLine(uR"re(^"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"$)re"_s);
    RegistryValues values;
    QString key;
    // Starts after the two header lines checked above.
    for (int i = 2; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (const auto m = keyLine.match(line); m.hasMatch()) {
            // Requires the line before each key header to be empty.
            QVERIFY2(lines.at(i - 1).isEmpty(), "a blank line before each key");
            // Key paths and value names are lower-cased so the lookups below can use fixed
            // lower-case strings; value data keeps its case.
            key = unescape(m.captured(1)).toLower();
            continue;
        }
        const auto m = valueLine.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        QVERIFY(!key.isEmpty());
        values[key].insert(unescape(m.captured(1)).toLower(), unescape(m.captured(2)));
    }

    const QString root = u"software\\wow6432node\\corvath software corp.\\quantra\\2.0\\"_s;
    const auto system = values.value(root + u"system"_s);
    const QString dataPath = system.value(u"datapath"_s);
    // The data path is written through drive Z:. mid(2) keeps the leading backslash, so
    // "Z:\srv\demo\data" becomes "/srv/demo/data".
    QVERIFY(dataPath.startsWith(u"Z:\\"_s));
    QCOMPARE(dataPath.mid(2).replace(QLatin1Char('\\'), QLatin1Char('/')), m_result.dataPath);
    const QString user = system.value(u"lastuser"_s);
    QCOMPARE(user, u"anna"_s);

    // The user's recent projects are titles of the project list; MRU3 is left out.
    const auto mru = values.value(root + u"users\\"_s + user + u"\\mrulist"_s);
    QSet<QString> titles;
    // Column 1 of the project list holds the title matched against the MRU entries.
    for (const QVariantList &r : rows(m_result.dataPath + u"/System"_s, u"Projname"_s))
        titles.insert(r.at(1).toString());
    QVERIFY(titles.contains(mru.value(u"mru1"_s)));
    QVERIFY(!mru.contains(u"mru3"_s));
    QCOMPARE(mru.value(u"path1"_s), dataPath);
    // The second recent path points at the archive data folder, which must hold both System and
    // Projects.
    const QString archive = mru.value(u"path2"_s).mid(2).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QVERIFY(QFileInfo::exists(archive + u"/System"_s));
    QVERIFY(QFileInfo::exists(archive + u"/Projects"_s));

    const auto labels = values.value(root + u"labels"_s);
    // Two labels deliberately share one text, one contains a non-ASCII letter, and one is left
    // out.
    QCOMPARE(labels.value(u"material1"_s), labels.value(u"material2"_s));
    QCOMPARE(labels.value(u"contact4"_s), u"Designer d'intérieur"_s);
    QVERIFY(!labels.contains(u"markup2"_s));

    const QFileInfo z(QFileInfo(m_result.registryFile).path() + u"/dosdevices/z:"_s);
    QVERIFY(z.isSymLink());
    QCOMPARE(z.symLinkTarget(), u"/"_s);
}

// Each row gives a text and its escaped form. Backslashes double, quotes get a backslash,
// non-ASCII becomes \x with four lower-case hex digits, and tab and newline become letters.
void TstMakeDemo::registryEscape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"Direct"_s << u"Direct"_s;
    QTest::newRow("windows-path") << u"Z:\\srv\\demo"_s << u"Z:\\\\srv\\\\demo"_s;
    QTest::newRow("quote") << u"12\" top"_s << u"12\\\" top"_s;
    QTest::newRow("accent") << u"Bérubé"_s << u"B\\x00e9rub\\x00e9"_s;
    // Fixed-width \x lets a hex-digit letter follow directly without being absorbed into the code.
    QTest::newRow("accent-before-hex-digit") << u"éa"_s << u"\\x00e9a"_s;
    QTest::newRow("control") << u"a\tb\nc"_s << u"a\\tb\\nc"_s;
}

void TstMakeDemo::registryEscape()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(demo::WineRegistryFile::escape(text), expected);
    // Round-trips through the local unescape, so the two functions must agree.
    QCOMPARE(unescape(expected), text);
}

void TstMakeDemo::regeditFileReadsBack()
{
    // What an administrator imports on Windows: the same keys and values, read back by the
    // program's reader of regedit files, quotes, backslashes and letters beyond Latin-1 included.
    demo::WineRegistryFile file;
    // Written under Wow6432Node but opened below without it; the test asserts that the reader
    // finds the values from the plain path.
    const QString root = u"Software\\Wow6432Node\\Corvath Software Corp.\\Quantra\\2.0"_s;
    // Mixes a quote, backslashes, a Latin-1 letter and characters beyond Latin-1 to exercise every
    // escape path.
    const QString odd = u"C:\\Quantra \"Data\"\\K\u00fcche \u2013 \u6728"_s;
    file.setValue(root + u"\\SYSTEM"_s, u"DATAPATH"_s, odd);
    file.setValue(root + u"\\SYSTEM"_s, u"LASTUSER"_s, u"anna"_s);
    file.setValue(root + u"\\USERS\\anna\\MRULIST"_s, u"MRU1"_s, u"Harbourview"_s);
    const QByteArray text = file.toRegeditText();
    // The regedit text must be UTF-16 little-endian with a byte-order mark.
    QVERIFY(text.startsWith(QByteArray("\xff\xfe" "W\0i\0n\0", 8)));

    MemoryRegistryStore store;
    RegeditFileStore::parse(text, store, u"Quantra.reg"_s);
    Registry reg(store);
    reg.setRootKey(TRegRoots::LOCAL_MACHINE);
    QVERIFY(reg.openKey(u"SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM"_s, false));
    QCOMPARE(reg.readString(u"DATAPATH"_s), odd);
    // Read with different capitalisation than written, so value lookup must ignore case.
    QCOMPARE(reg.readString(u"LastUser"_s), u"anna"_s);
    QVERIFY(reg.openKey(u"SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\USERS\\anna\\MRULIST"_s, false));
    QCOMPARE(reg.readString(u"MRU1"_s), u"Harbourview"_s);
}

void TstMakeDemo::takeoffExercisesTheRules()
{
    // Option symbols: XFE with one and with two finished ends, the lower-case code,
    // and options whose symbol has no export code.
    QHash<int, QString> symbolExport;
    // Maps symbol id (column 0) to its export code (column 2).
    for (const QVariantList &r : rows(m_main, u"symbol"_s))
        symbolExport.insert(r.at(0).toInt(), r.at(2).toString());
    QSet<double> xfeValues;
    bool lowerXfe = false;
    bool notExported = false;
    for (const QVariantList &r : rows(m_main, u"toff_opt"_s)) {
        // Column 1 of an option links its symbol and column 2 holds its value, such as the number
        // of finished ends.
        const QString code = symbolExport.value(r.at(1).toInt());
        if (code == u"XFE"_s)
            xfeValues.insert(r.at(2).toDouble());
        // Exact-case comparison, so "xfe" counts apart from "XFE".
        lowerXfe = lowerXfe || code == u"xfe"_s;
        notExported = notExported || code.isEmpty();
    }
    QVERIFY(xfeValues.contains(1.0));
    QVERIFY(xfeValues.contains(2.0));
    QVERIFY(lowerXfe);
    QVERIFY(notExported);

    // Cost lines of every type, material and labor, direct and indirect.
    const int costType = column(m_main, u"TOFF_CST"_s, u"COSTTYPE"_s);
    const int grpType = column(m_main, u"TOFF_CST"_s, u"GRPTYPE"_s);
    // GRPTYPE2 must sit at index 6 in this layout as well as in the older one checked later.
    QCOMPARE(column(m_main, u"TOFF_CST"_s, u"GRPTYPE2"_s), 6);
    QSet<QString> kinds;
    for (const QVariantList &r : rows(m_main, u"TOFF_CST"_s))
        kinds.insert(r.at(grpType).toString() + r.at(costType).toString());
    QCOMPARE(kinds, (QSet<QString>{u"CM0"_s, u"CM1"_s, u"LL0"_s, u"LL1"_s}));

    // Takeoff lines without groups, with a deleted group, a deleted product or
    // location, and lines of a product without an export name.
    QSet<int> groups;
    for (const QVariantList &r : rows(m_main, u"groups"_s))
        groups.insert(r.at(0).toInt());
    QHash<int, bool> productExported;
    for (const QVariantList &r : rows(m_main, u"product"_s))
        productExported.insert(r.at(0).toInt(), r.at(3).isValid());
    QSet<int> locations;
    for (const QVariantList &r : rows(m_main, u"Location"_s))
        locations.insert(r.at(0).toInt());
    const demo::TableLayout prd = demo::toffPrdLayout();
    const int con = prd.indexOf(u"LINK_CON"_s), hdw = prd.indexOf(u"LINK_HDW"_s);
    const int product = prd.indexOf(u"LINK_PROD"_s), location = prd.indexOf(u"LINK_LOC"_s);
    const int depth = prd.indexOf(u"DEPTH"_s);
    int noGroup = 0, deletedGroup = 0, noExport = 0, deletedProduct = 0, deletedLocation = 0;
    int nullDepth = 0, zeroDepth = 0;
    for (const QVariantList &r : rows(m_main, u"toff_prd"_s)) {
        noGroup += r.at(con).isNull();
        // Booleans add as 0 or 1, so each counter is the number of matching lines.
        deletedGroup += r.at(hdw).isValid() && !groups.contains(r.at(hdw).toInt());
        deletedProduct += !productExported.contains(r.at(product).toInt());
        // A known product without an export name, counted apart from lines whose product is
        // missing entirely.
        noExport += productExported.contains(r.at(product).toInt()) && !productExported.value(r.at(product).toInt());
        deletedLocation += !locations.contains(r.at(location).toInt());
        nullDepth += r.at(depth).isNull();
        // A stored zero is counted apart from a null depth.
        zeroDepth += r.at(depth).isValid() && r.at(depth).toDouble() == 0.0;
    }
    QVERIFY(noGroup > 0);
    QVERIFY(deletedGroup > 0);
    QVERIFY(noExport > 0);
    QVERIFY(deletedProduct > 0);
    QVERIFY(deletedLocation > 0);
    QVERIFY(nullDepth > 0);
    QVERIFY(zeroDepth > 0);

    // Several phases, one of them without takeoff lines.
    QSet<int> usedPhases;
    for (const QVariantList &r : rows(m_main, u"toff_prd"_s))
        usedPhases.insert(r.at(prd.indexOf(u"LINK_PHS"_s)).toInt());
    int unused = 0;
    const auto phases = rows(m_main, u"phase"_s);
    for (const QVariantList &r : phases)
        unused += !usedPhases.contains(r.at(0).toInt());
    QVERIFY(phases.size() >= 4);
    // Exactly one of at least four phases has no takeoff line.
    QCOMPARE(unused, 1);
}

void TstMakeDemo::locationsNestDeep()
{
    // Column 0 is the link, column 1 the parent link and column 2 the name.
    QHash<int, std::pair<int, QString>> byLink;   // link -> parent, name
    for (const QVariantList &r : rows(m_main, u"Location"_s))
        byLink.insert(r.at(0).toInt(), {r.at(1).toInt(), r.at(2).toString()});
    int deepest = 0;
    qsizetype longestPath = 0;
    bool longName = false;
    bool orphan = false;
    for (auto it = byLink.cbegin(); it != byLink.cend(); ++it) {
        longName = longName || it->second.size() > 24;
        // Parent 0 marks a top-level location; any other parent missing from the table makes an
        // orphan.
        orphan = orphan || (it->first != 0 && !byLink.contains(it->first));
        // Depth counts the location itself and climbs while the parent is known, capped at 50 so a
        // cycle cannot loop forever. The path adds one separator per level, so "A" under "BB"
        // gives depth 2 and length 1 + 1 + 2 = 4.
        int depth = 1;
        qsizetype path = it->second.size();
        for (int parent = it->first; byLink.contains(parent) && depth < 50; parent = byLink.value(parent).first) {
            ++depth;
            path += 1 + byLink.value(parent).second.size();
        }
        deepest = std::max(deepest, depth);
        longestPath = std::max(longestPath, path);
    }
    QVERIFY(deepest >= 5);
    QVERIFY(longestPath > 250);
    QVERIFY(longName);
    QVERIFY(orphan);
}

// The project list must hold one entry per project folder plus one entry without a folder. Exactly
// one entry is flagged reserved and some flags are null. One user has a full name and another has
// a null one.
void TstMakeDemo::systemTables()
{
    const QString system = m_result.dataPath + u"/System"_s;
    const auto projname = paradox::Table::open(system, u"Projname"_s);
    QCOMPARE(projname->keyFieldCount(), 1);
    const auto list = projname->readAll();
    const int reserved = column(system, u"Projname"_s, u"ReservedLibrary"_s);
    int reservedTrue = 0, reservedNull = 0, withoutFolder = 0;
    for (const QVariantList &r : list) {
        reservedTrue += r.at(reserved).toInt() == 1;
        reservedNull += r.at(reserved).isNull();
        // Column 0 names the project folder under Projects.
        withoutFolder += !QFileInfo::exists(m_result.dataPath + u"/Projects/"_s + r.at(0).toString());
        // Column 2 must hold a valid timestamp for every project.
        QVERIFY(r.at(2).toDateTime().isValid());
    }
    // One entry more than the folders written, matching the single entry without a folder.
    QCOMPARE(list.size(), m_result.projectFolders.size() + 1);
    QCOMPARE(reservedTrue, 1);
    QVERIFY(reservedNull > 0);
    QCOMPARE(withoutFolder, 1);

    const int fullname = column(system, u"Users"_s, u"Fullname"_s);
    QHash<QString, QVariant> users;
    for (const QVariantList &r : rows(system, u"Users"_s))
        users.insert(r.at(0).toString(), r.at(fullname));
    QCOMPARE(users.value(u"anna"_s).toString(), u"Anna Kowalski"_s);
    QVERIFY(users.contains(u"bob"_s));
    QVERIFY(users.value(u"bob"_s).isNull());
}

void TstMakeDemo::olderProjectSpaceHasNoCostType()
{
    // The archive sits beside the data folder, so its path is built from the parent of dataPath.
    const QString folder = QFileInfo(m_result.dataPath).path() + u"/archive/Projects/OLDMILL"_s;
    // The older layout has no COSTTYPE column but keeps GRPTYPE2 at index 6 and still holds cost
    // rows.
    QCOMPARE(column(folder, u"TOFF_CST"_s, u"COSTTYPE"_s), -1);
    QCOMPARE(column(folder, u"TOFF_CST"_s, u"GRPTYPE2"_s), 6);
    QVERIFY(!rows(folder, u"TOFF_CST"_s).isEmpty());
}

// Usage errors must exit with status 2 and print a message containing the expected text; a valid
// run exits with 0.
void TstMakeDemo::command_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::newRow("small") << QStringList{u"--projects"_s, u"2"_s, u"--lines"_s, u"40"_s, u"--seed"_s, u"3"_s}
                           << 0 << u"main project: 40 takeoff lines"_s;
    QTest::newRow("lines-not-a-number") << QStringList{u"--lines"_s, u"many"_s} << 2 << u"--lines needs"_s;
    QTest::newRow("lines-zero") << QStringList{u"--lines"_s, u"0"_s} << 2 << u"--lines needs"_s;
    QTest::newRow("option-without-value") << QStringList{u"--seed"_s} << 2 << u"Missing value after '--seed'"_s;
    QTest::newRow("unknown-option") << QStringList{u"--fast"_s} << 2 << u"Unknown option 'fast'"_s;
}

void TstMakeDemo::command()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, output);
    QTemporaryDir dir;
    QProcess p;
    // Runs the make-demo subcommand into a fresh folder so each row starts from an empty tree.
    p.start(testpaths::cli(), QStringList{u"make-demo"_s, dir.path()} + args);
    // Allows two minutes, well beyond QProcess's 30-second default, for a full write.
    QVERIFY(p.waitForFinished(120000));
    // Both streams are joined, so the expected text may appear on either.
    const QString text = printedText(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(text.contains(output), qPrintable(text));
    QCOMPARE(p.exitCode(), status);
    // A failed run must leave no project table behind, and a successful one must create it.
    QCOMPARE(QFileInfo::exists(dir.path() + u"/data/Projects/HARBOUR/toff_prd.db"_s), status == 0);
    if (status == 0)
        QVERIFY(text.contains(u"DATAPATH: "_s + demo::WineRegistryFile::windowsPath(dir.path() + u"/data"_s)));
}

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TstMakeDemo)
#include "tst_makedemo.moc"
