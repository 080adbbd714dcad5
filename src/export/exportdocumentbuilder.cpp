/*
 * Writes one phase's export document through an XmlWriter that is held between calls. BuildFrame
 * stores the writer and opens Root. GetProject and GetTakeoff write inside Root and do nothing
 * when no writer is held. release finishes the writer and drops the pointer, so the calls must
 * come in that order, as run() makes them.
 */
#include "export/exportdocumentbuilder.h"

#include "export/valuetext.h"

ExportDocumentBuilder::ExportDocumentBuilder(Log log)
    : m_log(std::move(log))
{}

const TContactRec &ExportDocumentBuilder::jobContact(const ExportHeader &header)
{
    // A ContactType of 0 or 9 falls back to 1, and 3 stays 3. The number is used directly as the
    // index into Contacts.
    const int number = header.contactType >= 1 && header.contactType <= TContactList::Count
                           ? header.contactType
                           : 1;
    return header.projRec.Contacts[number];
}

void ExportDocumentBuilder::log(const QString &line) const
{
    // With no log set, the lines are dropped.
    if (m_log)
        m_log(line);
}

void ExportDocumentBuilder::BuildFrame(XmlWriter &writer)
{
    // Kept for GetProject and GetTakeoff until release clears it.
    m_writer = &writer;
    writer.processingInstruction(u"xml", u"version=\"1.0\" encoding=\"UTF-8\"");
    writer.startElement(QLatin1StringView("Root"));
    // MicroManager recognises the file by these two marks, in this order.
    writer.attribute(QLatin1StringView("Application"), u"Microvellum");
    writer.attribute(QLatin1StringView("ApplicationVersion"), u"7.0");
}

void ExportDocumentBuilder::GetProject()
{
    Q_ASSERT(m_writer);
    // With no phase selected, no Project element is written at all, but GetTakeoff still writes
    // Takeoff.
    if (!m_writer || m_header.phaseIndex < 0)
        return;
    XmlWriter &writer = *m_writer;

    // The empty log lines separate the blocks of the run log.
    log(QString());
    log(QStringLiteral("Project: ") + m_header.projectTitle);
    writer.startElement(QLatin1StringView("Project"));
    writer.attribute(QLatin1StringView("Name"), m_header.projectTitle);

    log(QString());
    log(QStringLiteral("JobNumber: ") + m_header.phaseName);
    // MicroManager's job number carries the phase name.
    writer.textElement(QLatin1StringView("JobNumber"), m_header.phaseName);
    const TContactRec &contact = jobContact(m_header);
    writer.textElement(QLatin1StringView("JobAddress"), contact.Address);
    writer.textElement(QLatin1StringView("JobPhone"), contact.Phone);
    writer.textElement(QLatin1StringView("JobFax"), contact.Fax);
    writer.textElement(QLatin1StringView("JobContact"), contact.MainContact);
    writer.textElement(QLatin1StringView("JobContractor"), contact.Name);

    // Each section is checked in debug builds to return the writer at the same nesting, so that
    // endElement below closes Project and not a section's element.
    const int depth = writer.depth();
    for (const SectionBuilder &section : m_sections) {
        section(writer);
        Q_ASSERT(writer.depth() == depth);
    }
    writer.endElement();
}

void ExportDocumentBuilder::GetTakeoff()
{
    Q_ASSERT(m_writer);
    if (!m_writer)
        return;
    XmlWriter &writer = *m_writer;

    log(QString());
    log(QStringLiteral("Takeoff: ") + m_header.projectTitle);
    writer.startElement(QLatin1StringView("Takeoff"));
    writer.attribute(QLatin1StringView("Title"), m_header.projectTitle);
    writer.textElement(QLatin1StringView("Comment"), u"Source file notes by Corvath Software Corp");
    writer.textElement(QLatin1StringView("Folder"), m_header.projectShortName);
    writer.textElement(QLatin1StringView("DataPath"), m_header.projectPath);
    // Taken now, after the sections: the time the build ended.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    writer.textElement(QLatin1StringView("Created"), createdText(now, m_locale));
    writer.textElement(QLatin1StringView("User"), m_header.userName);
    const QString tableVersion = m_header.projRec.TableVer.isEmpty() ? QStringLiteral("0.0.0.0")
                                                                     : m_header.projRec.TableVer;
    writer.textElement(QLatin1StringView("TableVersion"), tableVersion);
    writer.textElement(QLatin1StringView("ExportVersion"), m_header.exportVersion);
    writer.endElement();
}

void ExportDocumentBuilder::release()
{
    if (m_writer)
        m_writer->finish();
    // After release, a second release or a later GetTakeoff finds no writer and writes nothing.
    m_writer = nullptr;
}

void ExportDocumentBuilder::run(XmlWriter &writer)
{
    BuildFrame(writer);
    GetProject();
    GetTakeoff();
    release();
}
