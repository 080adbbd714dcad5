/*
 * Tests ExportDocumentBuilder, which writes the head of an export: Root, then a Project with job
 * elements taken from the contact that contactType selects, then each section builder's output
 * inside Project, then Takeoff. init gives every test a builder whose log sink fills m_log, with a
 * fixed clock, US English locale and the Smith header. run() drives one build into a new
 * XmlWriter, checks that every element was closed, and parses the bytes back into a tree. Tests
 * compare exact bytes against a golden file, or inspect the tree and the log.
 */
#include "export/exportdocumentbuilder.h"
#include "testpaths.h"
#include "xmltree.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

TContactRec contact(qint32 link, const QString &name, const QString &mainContact, const QString &address,
                    const QString &phone, const QString &fax)
{
    // CityProv and Postal are filled so that the golden file shows they are left out.
    TContactRec rec;
    rec.Link = link;
    rec.Name = name;
    rec.MainContact = mainContact;
    rec.Address = address;
    rec.CityProv = QStringLiteral("Springfield, ON");   // never exported
    rec.Postal = QStringLiteral("K1A 0B1");             // never exported
    rec.Phone = phone;
    rec.Fax = fax;
    return rec;
}

// The project of the golden file: a title with "&", an accented contact, a NULL fax.
ExportHeader smithHeader()
{
    // The four contacts differ in every exported field, so a test can tell which one Project used.
    // Contact 1 has an empty fax.
    ExportHeader header;
    header.projectTitle = QStringLiteral("Smith & Sons House");
    header.projectShortName = QStringLiteral("SMITH01");
    header.projectPath = QStringLiteral("Q:\\Quantra\\Projects\\SMITH01");
    header.userName = QStringLiteral("ADMIN");
    header.phaseIndex = 0;
    header.phaseName = QStringLiteral("01 Kitchen");
    header.contactType = 1;
    header.projRec.TableVer = QStringLiteral("2.1.0.4");
    header.projRec.Contacts[1] = contact(7, QStringLiteral("Smith \"Bros\" <Builders>"),
                                         QString::fromUtf8("José Smith"), QStringLiteral("12 Main St."),
                                         QStringLiteral("555-0100"), QString());
    header.projRec.Contacts[2] = contact(8, QStringLiteral("Second Co"), QStringLiteral("Ann"),
                                         QStringLiteral("2 Second Ave"), QStringLiteral("555-0200"),
                                         QStringLiteral("555-0201"));
    header.projRec.Contacts[3] = contact(9, QStringLiteral("Third Co"), QStringLiteral("Ben"),
                                         QStringLiteral("3 Third Ave"), QStringLiteral("555-0300"),
                                         QStringLiteral("555-0301"));
    header.projRec.Contacts[4] = contact(10, QStringLiteral("Fourth Co"), QStringLiteral("Cy"),
                                         QStringLiteral("4 Fourth Ave"), QStringLiteral("555-0400"),
                                         QStringLiteral("555-0401"));
    return header;
}

// The fixed clock makes the Created text in the golden file reproducible.
const QDateTime FixedTime(QDate(2018, 3, 5), QTime(14, 7, 31));

} // namespace

class TstExportDocumentBuilder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void matchesGoldenFile();
    void jobElementsFollowContactType_data();
    void jobElementsFollowContactType();
    void contactWithoutClientRowGivesEmptyJobElements();
    void noPhaseWritesOnlyTakeoff();
    void sectionsRunInOrderBeforeTakeoff();
    void emptyTableVersionIsZeros();
    void twoRunsInARow();

private:
    // A whole run into a fresh writer: the bytes it wrote, and the same read back as a tree.
    void run();

    // m_written is the raw output of the latest run(). m_document is the same output parsed.
    QByteArray m_written;
    std::unique_ptr<XmlDocument> m_document;
    QStringList m_log;
    std::unique_ptr<ExportDocumentBuilder> m_builder;
};

void TstExportDocumentBuilder::run()
{
    XmlWriter writer;
    m_builder->run(writer);
    // Depth 0 means the builder closed every element it opened.
    QCOMPARE(writer.depth(), 0);
    m_written = writer.buffer();
    m_document = readXmlTree(m_written);
}

void TstExportDocumentBuilder::init()
{
    m_log.clear();
    // Each line the builder reports goes into m_log in order.
    m_builder = std::make_unique<ExportDocumentBuilder>([this](const QString &line) { m_log.append(line); });
    m_builder->setClock([] { return FixedTime; });
    // The locale fixes the wording of the Created date.
    m_builder->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_builder->setHeader(smithHeader());
}

void TstExportDocumentBuilder::matchesGoldenFile()
{
    run();

    const QByteArray written = m_written;
    // The output must match the golden file byte for byte, line endings included.
    QCOMPARE(written, readFile(testpaths::testData(QStringLiteral("export-header/expected.xml"))));

    QVERIFY(written.startsWith("<?xml "));   // no byte-order mark
    // Every byte is ASCII, so contact 1's accented name must reach the file in escaped form.
    for (const char byte : written)
        QVERIFY2(static_cast<unsigned char>(byte) < 0x80, "the file holds a non-ASCII byte");

    // The log has an empty line before each of the Project, JobNumber and Takeoff entries.
    const QStringList expectedLog{QString(), QStringLiteral("Project: Smith & Sons House"),
                                  QString(), QStringLiteral("JobNumber: 01 Kitchen"),
                                  QString(), QStringLiteral("Takeoff: Smith & Sons House")};
    QCOMPARE(m_log, expectedLog);
}

void TstExportDocumentBuilder::jobElementsFollowContactType_data()
{
    QTest::addColumn<int>("contactType");
    // The texts are listed in element order after JobNumber.
    QTest::addColumn<QStringList>("jobTexts");   // Address, Phone, Fax, Contact, Contractor
    QTest::newRow("contact-2") << 2 << QStringList{"2 Second Ave", "555-0200", "555-0201", "Ann", "Second Co"};
    QTest::newRow("contact-3") << 3 << QStringList{"3 Third Ave", "555-0300", "555-0301", "Ben", "Third Co"};
    QTest::newRow("contact-4") << 4 << QStringList{"4 Fourth Ave", "555-0400", "555-0401", "Cy", "Fourth Co"};
    const QStringList first{"12 Main St.", "555-0100", "", QString::fromUtf8("José Smith"),
                            "Smith \"Bros\" <Builders>"};
    // A setting edited by hand to a number no contact has falls back to the first contact.
    QTest::newRow("zero-falls-back") << 0 << first;
    // Five, like zero, matches no contact and gives contact 1's texts, including its empty fax.
    QTest::newRow("five-falls-back") << 5 << first;
}

void TstExportDocumentBuilder::jobElementsFollowContactType()
{
    QFETCH(int, contactType);
    QFETCH(QStringList, jobTexts);
    ExportHeader header = smithHeader();
    header.contactType = contactType;
    m_builder->setHeader(header);
    run();

    // Project's children are collected in order. No section builders are set, so only the job
    // elements are there.
    const XmlElement *project = m_document->documentElement()->firstChildElement(QStringLiteral("Project"));
    QVERIFY(project);
    QStringList names;
    QStringList texts;
    for (const XmlElement *child : project->childElements()) {
        names.append(child->name());
        texts.append(child->text());
    }
    QCOMPARE(names, (QStringList{"JobNumber", "JobAddress", "JobPhone", "JobFax", "JobContact", "JobContractor"}));
    // JobNumber carries the phase name, and the chosen contact's fields follow.
    QCOMPARE(texts, QStringList{QStringLiteral("01 Kitchen")} + jobTexts);
}

void TstExportDocumentBuilder::contactWithoutClientRowGivesEmptyJobElements()
{
    ExportHeader header = smithHeader();
    header.contactType = 3;
    // A default contact that only has a link stands for a client without a row.
    header.projRec.Contacts[3] = TContactRec();
    header.projRec.Contacts[3].Link = 42;   // links a client that has no row
    m_builder->setHeader(header);
    run();

    const QByteArray bytes = m_written;
    // All five job elements are still written, each empty, with two-space indents and CRLF line
    // endings.
    QVERIFY2(bytes.contains("    <JobNumber>01 Kitchen</JobNumber>\r\n"
                            "    <JobAddress></JobAddress>\r\n"
                            "    <JobPhone></JobPhone>\r\n"
                            "    <JobFax></JobFax>\r\n"
                            "    <JobContact></JobContact>\r\n"
                            "    <JobContractor></JobContractor>\r\n"
                            "  </Project>\r\n"),
             bytes.constData());
}

void TstExportDocumentBuilder::noPhaseWritesOnlyTakeoff()
{
    ExportHeader header = smithHeader();
    // A phase index of -1 means no phase. Project is left out, the section builders are never
    // called, and Root holds Takeoff alone.
    header.phaseIndex = -1;
    m_builder->setHeader(header);
    bool sectionRan = false;
    m_builder->setSectionBuilders({[&sectionRan](XmlWriter &) { sectionRan = true; }});
    run();

    QVERIFY(!sectionRan);
    const XmlElement *root = m_document->documentElement();
    QVERIFY(root);
    QCOMPARE(root->childElements().size(), 1);
    QCOMPARE(root->childElements().first()->name(), QStringLiteral("Takeoff"));
    QVERIFY(m_written.startsWith(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Root Application=\"Microvellum\" ApplicationVersion=\"7.0\">\r\n"
        "  <Takeoff Title=\"Smith &amp; Sons House\">\r\n"));
    // The log then has only the Takeoff entry.
    QCOMPARE(m_log, (QStringList{QString(), QStringLiteral("Takeoff: Smith & Sons House")}));
}

void TstExportDocumentBuilder::sectionsRunInOrderBeforeTakeoff()
{
    QDateTime now = FixedTime;
    // The clock reads now by reference, so the sections can move it forward during the build.
    m_builder->setClock([&now] { return now; });
    QStringList calls;
    auto section = [&](const QString &name) {
        return [&, name](XmlWriter &writer) {
            calls.append(name);
            // Each section is called while Root and Project are open, at depth 2.
            QCOMPARE(writer.depth(), 2);   // inside Root and Project
            writer.startElement(QStringView(name));
            writer.endElement();
            // Three sections add three hours. Created therefore reads 05:07 PM, three hours past
            // the fixed 14:07, which proves it is taken after the sections run.
            now = now.addSecs(3600);   // the sections take their time
        };
    };
    m_builder->setSectionBuilders({section(QStringLiteral("SpecificationGroups")),
                                   section(QStringLiteral("Locations")),
                                   section(QStringLiteral("PriceGroups"))});
    run();

    QCOMPARE(calls, (QStringList{"SpecificationGroups", "Locations", "PriceGroups"}));
    const XmlElement *root = m_document->documentElement();
    const XmlElement *project = root->firstChildElement(QStringLiteral("Project"));
    QStringList names;
    for (const XmlElement *child : project->childElements())
        names.append(child->name());
    // mid(5) skips JobNumber to JobContact. The sections follow JobContractor inside Project, in
    // the order they were set.
    QCOMPARE(names.mid(5), (QStringList{"JobContractor", "SpecificationGroups", "Locations", "PriceGroups"}));
    // Created is the time the build ended, after the sections.
    const XmlElement *takeoff = root->firstChildElement(QStringLiteral("Takeoff"));
    QCOMPARE(takeoff->firstChildElement(QStringLiteral("Created"))->text(),
             QStringLiteral("March 5, 2018 at 05:07 PM"));
}

void TstExportDocumentBuilder::emptyTableVersionIsZeros()
{
    ExportHeader header = smithHeader();
    // An empty table version is written as 0.0.0.0. The export version is fixed whatever the
    // header holds.
    header.projRec.TableVer.clear();
    m_builder->setHeader(header);
    run();
    const XmlElement *takeoff = m_document->documentElement()->firstChildElement(QStringLiteral("Takeoff"));
    QCOMPARE(takeoff->firstChildElement(QStringLiteral("TableVersion"))->text(), QStringLiteral("0.0.0.0"));
    QCOMPARE(takeoff->firstChildElement(QStringLiteral("ExportVersion"))->text(), QStringLiteral("1.5.0.0"));
}

void TstExportDocumentBuilder::twoRunsInARow()
{
    // The first run uses the Smith header and one section that writes a Products element.
    m_builder->setSectionBuilders({[](XmlWriter &writer) {
        writer.startElement(QLatin1StringView("Products"));
        writer.startElement(QLatin1StringView("Product"));
        writer.endElement();
        writer.endElement();
    }});
    run();
    QVERIFY(m_written.contains("Smith"));

    // The second header is default apart from title and phase, and the sections are cleared before
    // the second run.
    ExportHeader second;
    second.projectTitle = QStringLiteral("Elm Street");
    second.phaseIndex = 2;
    second.phaseName = QStringLiteral("Bath");
    m_builder->setHeader(second);
    m_builder->setSectionBuilders({});
    run();
    const QByteArray secondRun = m_written;

    // A fresh builder given the second header alone writes the same bytes.
    XmlWriter fresh;
    // The fresh builder is given no log sink, which shows one is not required.
    ExportDocumentBuilder freshBuilder;
    freshBuilder.setClock([] { return FixedTime; });
    freshBuilder.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    freshBuilder.setHeader(second);
    freshBuilder.run(fresh);
    // Equal bytes show that the first run left nothing in the builder. The counts below show that
    // the second output is one whole document, not appended to the first.
    QCOMPARE(secondRun, fresh.buffer());
    QVERIFY(!secondRun.contains("Smith"));
    QVERIFY(!secondRun.contains("Product"));
    QCOMPARE(secondRun.count("<?xml"), 1);
    QCOMPARE(secondRun.count("<Root "), 1);
}

QTEST_GUILESS_MAIN(TstExportDocumentBuilder)
#include "tst_exportdocumentbuilder.moc"
