#include "testpaths.h"

#include "base/helpdocuments.h"
#include "devtools/demo/demoinstallation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

const QString MainTitle = u"Harbourview Condominiums - Towers A & B"_s;

QString sourceRoot(const QString &relative)
{
    return QDir::cleanPath(testpaths::testData(u"../../"_s + relative));
}

// The help documents as the build leaves them: beside the executables.
QString builtDocument(const QString &name)
{
    return QFileInfo(testpaths::cli()).absoluteDir().filePath(name);
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of every C++ source file below folder.
QStringList sources(const QString &folder)
{
    QStringList texts;
    QDirIterator it(folder, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        texts << readText(it.next());
    return texts;
}

// Every settings-file key the program reads or writes: the key argument of the settings
// file's read and write calls, a literal or a constant defined in the same file.
QSet<QString> settingsKeys()
{
    static const QRegularExpression call(
        uR"re(\.(?:read|write)(?:Bool|Integer|String)\(\s*(?:QStringLiteral\("[^"]*"\)|[^,()"]+)\s*,\s*(?:QStringLiteral\("(\w+)"\)|([A-Za-z_]\w*)))re"_s);
    QSet<QString> keys;
    for (const QString &text : sources(sourceRoot(u"src"_s))) {
        auto it = call.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            if (!match.captured(1).isEmpty()) {
                keys.insert(match.captured(1));
                continue;
            }
            const QRegularExpression constant(u"\\b"_s + QRegularExpression::escape(match.captured(2))
                                              + uR"re(\s*=\s*QStringLiteral\("(\w+)"\))re"_s);
            const QRegularExpressionMatch defined = constant.match(text);
            if (defined.hasMatch())
                keys.insert(defined.captured(1));
        }
    }
    return keys;
}

// Every element and every attribute the export writes: the names the export's source gives
// to its element, child and attribute calls, and every name in a real export of the sample
// installation with every part of the document switched on (the material and labor lists
// get their names through helpers).
void exportNames(QSet<QString> &elements, QSet<QString> &attributes)
{
    static const QRegularExpression element(
        uR"re(\b(?:appendChild|appendTextChild|createElement)\(\s*QStringLiteral\("(\w+)"\))re"_s);
    static const QRegularExpression attribute(uR"re(\bsetAttribute\(\s*QStringLiteral\("(\w+)"\))re"_s);
    for (const QString &text : sources(sourceRoot(u"src/export"_s))) {
        for (auto it = element.globalMatch(text); it.hasNext();)
            elements.insert(it.next().captured(1));
        for (auto it = attribute.globalMatch(text); it.hasNext();)
            attributes.insert(it.next().captured(1));
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    demo::DemoInstallation::Options options;
    options.projects = 1;
    options.lines = 40;
    const auto demo = demo::DemoInstallation::write(dir.filePath(u"quantra"_s), options);
    const QString settings = dir.filePath(u"Outbridge.INI"_s);
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[SYSTEM]\r\nIncMaterial=1\r\nIncLabor=1\r\nAutoFE=1\r\n");
    }
    QProcess list;
    list.start(testpaths::cli(), {u"list-phases"_s, u"--project"_s, MainTitle, u"--data-path"_s, demo.dataPath});
    QVERIFY(list.waitForFinished(120000) && list.exitCode() == 0);
    const QString inbox = dir.filePath(u"inbox"_s);
    for (const QString &line : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        QProcess run;
        run.start(testpaths::cli(), {u"export"_s, u"--data-path"_s, demo.dataPath, u"--project"_s, MainTitle,
                                     u"--phase-link"_s, line.section(u'\t', 0, 0), u"--settings"_s, settings,
                                     u"--inbox"_s, inbox});
        QVERIFY(run.waitForFinished(120000));
    }
    const QStringList files = QDir(inbox).entryList({u"*.xml"_s}, QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString &name : files) {
        QFile file(QDir(inbox).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            elements.insert(xml.name().toString());
            for (const QXmlStreamAttribute &a : xml.attributes())
                attributes.insert(a.name().toString());
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }
}

QStringList missingWords(const QString &text, const QSet<QString> &words)
{
    QStringList missing;
    for (const QString &word : words) {
        const QRegularExpression named(u"(?<![A-Za-z0-9_])"_s + QRegularExpression::escape(word) + u"(?![A-Za-z0-9_])"_s);
        if (!named.match(text).hasMatch())
            missing << word;
    }
    missing.sort();
    return missing;
}

int countMatches(const QByteArray &bytes, const char *pattern)
{
    const QRegularExpression expression(QString::fromLatin1(pattern));
    int count = 0;
    for (auto it = expression.globalMatch(QString::fromLatin1(bytes)); it.hasNext(); it.next())
        ++count;
    return count;
}

} // namespace

// The help documents: the PDFs the Help menu opens are built, have real pages and the user
// guide's pictures; their Markdown sources name every setting and every part of the export;
// the schema declares every element the export writes; the Help menu finds the documents
// beside a portable copy and in an installed program's data folder.
class TstHelpDocs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pdfsHaveRealPages_data();
    void pdfsHaveRealPages();
    void userGuideNamesEverySetting();
    void referenceNamesEveryElementAndAttribute();
    void schemaDeclaresEveryElement();
    void helpDocumentFolders();

private:
    QSet<QString> m_elements;
    QSet<QString> m_attributes;
};

void TstHelpDocs::initTestCase()
{
    exportNames(m_elements, m_attributes);
}

void TstHelpDocs::pdfsHaveRealPages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimumPages");
    QTest::addColumn<int>("minimumPictures");
    QTest::newRow("user guide") << u"mv_UserGuide.pdf"_s << 15 << 4;
    QTest::newRow("xml reference") << u"mv_xmlRef.pdf"_s << 6 << 0;
}

void TstHelpDocs::pdfsHaveRealPages()
{
    QFETCH(QString, name);
    QFETCH(int, minimumPages);
    QFETCH(int, minimumPictures);
    const QString path = builtDocument(name);
    QVERIFY2(QFileInfo::exists(path), qPrintable(path + u" is missing: build the target helpdocs"_s));
    const QByteArray pdf = readBytes(path);
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    const int pages = countMatches(pdf, R"(/Type\s*/Page(?![s\w]))");
    QVERIFY2(pages >= minimumPages, qPrintable(u"%1 has %2 pages"_s.arg(name).arg(pages)));
    const int pictures = countMatches(pdf, R"(/Subtype\s*/Image)");
    QVERIFY2(pictures >= minimumPictures, qPrintable(u"%1 has %2 pictures"_s.arg(name).arg(pictures)));
    // Bookmarks for the contents, every chapter and section, opened with the file.
    QVERIFY(pdf.contains("/PageMode /UseOutlines"));
    const int bookmarks = countMatches(pdf, R"(/Title\s*<FEFF[0-9A-F]*>\s*/Parent\s+\d+\s+0\s+R\s*/Dest\s*\[\d+\s+0\s+R\s*/XYZ)");
    QVERIFY2(bookmarks >= minimumPages / 2, qPrintable(u"%1 has %2 bookmarks"_s.arg(name).arg(bookmarks)));
    // The schema travels with the documents.
    QVERIFY(QFileInfo::exists(builtDocument(u"Outbridge-export.xsd"_s)));
}

void TstHelpDocs::userGuideNamesEverySetting()
{
    const QSet<QString> keys = settingsKeys();
    // The three sections' keys and the two per-project ones, at the least.
    QVERIFY2(keys.size() >= 18, qPrintable(QStringList(keys.begin(), keys.end()).join(u' ')));
    const QString guide = readText(sourceRoot(u"docs/user-guide.md"_s));
    QVERIFY(!guide.isEmpty());
    const QStringList missing = missingWords(guide, keys);
    QVERIFY2(missing.isEmpty(), qPrintable(u"the user guide does not name: "_s + missing.join(u", "_s)));
}

void TstHelpDocs::referenceNamesEveryElementAndAttribute()
{
    const QSet<QString> &elements = m_elements;
    const QSet<QString> &attributes = m_attributes;
    QVERIFY2(elements.size() >= 40, qPrintable(QStringList(elements.begin(), elements.end()).join(u' ')));
    QVERIFY(attributes.contains(u"Name"_s) && attributes.contains(u"ApplicationVersion"_s));
    const QString reference = readText(sourceRoot(u"docs/xml-reference.md"_s));
    QVERIFY(!reference.isEmpty());
    const QStringList missing = missingWords(reference, elements + attributes);
    QVERIFY2(missing.isEmpty(), qPrintable(u"the XML reference does not name: "_s + missing.join(u", "_s)));
}

void TstHelpDocs::schemaDeclaresEveryElement()
{
    const QSet<QString> &elements = m_elements;
    const QSet<QString> &attributes = m_attributes;
    const QString schema = readText(sourceRoot(u"docs/Outbridge-export.xsd"_s));
    QSet<QString> declared;
    static const QRegularExpression declaration(uR"re(<xs:element name="(\w+)")re"_s);
    for (auto it = declaration.globalMatch(schema); it.hasNext();)
        declared.insert(it.next().captured(1));
    QSet<QString> declaredAttributes;
    static const QRegularExpression attributeDeclaration(uR"re(<xs:attribute name="(\w+)")re"_s);
    for (auto it = attributeDeclaration.globalMatch(schema); it.hasNext();)
        declaredAttributes.insert(it.next().captured(1));
    QCOMPARE(declared, elements);
    QCOMPARE(declaredAttributes, attributes);
}

void TstHelpDocs::helpDocumentFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString portable = dir.filePath(u"portable"_s);
    const QString bin = dir.filePath(u"usr/bin"_s);
    const QString data = dir.filePath(u"usr/share/outbridge"_s);
    for (const QString &folder : {portable, bin, data})
        QVERIFY(QDir().mkpath(folder));
    const auto touch = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("%PDF") == 4;
    };
    const QString guide = u"mv_UserGuide.pdf"_s;

    // Neither folder holds it.
    QVERIFY(HelpDocumentPath(portable, guide, bin).isEmpty());
    // Installed: the package's data folder beside the bin folder.
    QVERIFY(touch(data + u'/' + guide));
    QCOMPARE(HelpDocumentPath(dir.filePath(u"home/.config/Outbridge"_s), guide, bin),
             QDir::toNativeSeparators(QFileInfo(data + u'/' + guide).absoluteFilePath()));
    // A portable copy's own document comes first.
    QVERIFY(touch(portable + u'/' + guide));
    QCOMPARE(HelpDocumentPath(portable, guide, bin),
             QDir::toNativeSeparators(QFileInfo(portable + u'/' + guide).absoluteFilePath()));
    // A folder of the document's name is no document.
    QVERIFY(QDir().mkpath(portable + u"/mv_xmlRef.pdf"_s));
    QVERIFY(HelpDocumentPath(portable, u"mv_xmlRef.pdf"_s, bin).isEmpty());
}

QTEST_GUILESS_MAIN(TstHelpDocs)
#include "tst_helpdocs.moc"
