#include "export/exportdocumentbuilder.h"

#include "export/valuetext.h"

ExportDocumentBuilder::ExportDocumentBuilder(XmlDocument &document, Log log)
    : m_document(document)
    , m_log(std::move(log))
{}

const TContactRec &ExportDocumentBuilder::jobContact(const ExportHeader &header)
{
    const int number = header.contactType >= 1 && header.contactType <= TContactList::Count
                           ? header.contactType
                           : 1;
    return header.projRec.Contacts[number];
}

void ExportDocumentBuilder::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

void ExportDocumentBuilder::BuildFrame()
{
    m_root = nullptr;
    m_project = nullptr;
    m_document.clear();
    m_document.appendProcessingInstruction(QStringLiteral("xml"),
                                           QStringLiteral("version=\"1.0\" encoding=\"UTF-8\""));
    auto root = XmlDocument::createElement(QStringLiteral("Root"));
    // MicroManager recognises the file by these two marks, in this order.
    root->setAttribute(QStringLiteral("Application"), QStringLiteral("Microvellum"));
    root->setAttribute(QStringLiteral("ApplicationVersion"), QStringLiteral("7.0"));
    m_root = &m_document.appendElement(std::move(root));
}

void ExportDocumentBuilder::GetProject()
{
    Q_ASSERT(m_root);
    if (!m_root || m_header.phaseIndex < 0)
        return;

    log(QString());
    log(QStringLiteral("Project: ") + m_header.projectTitle);
    m_project = &m_root->appendChild(QStringLiteral("Project"));
    m_project->setAttribute(QStringLiteral("Name"), m_header.projectTitle);

    log(QString());
    log(QStringLiteral("JobNumber: ") + m_header.phaseName);
    // MicroManager's job number carries the phase name.
    m_project->appendTextChild(QStringLiteral("JobNumber"), m_header.phaseName);
    const TContactRec &contact = jobContact(m_header);
    m_project->appendTextChild(QStringLiteral("JobAddress"), contact.Address);
    m_project->appendTextChild(QStringLiteral("JobPhone"), contact.Phone);
    m_project->appendTextChild(QStringLiteral("JobFax"), contact.Fax);
    m_project->appendTextChild(QStringLiteral("JobContact"), contact.MainContact);
    m_project->appendTextChild(QStringLiteral("JobContractor"), contact.Name);

    for (const SectionBuilder &section : m_sections)
        section(*m_project);
}

void ExportDocumentBuilder::GetTakeoff()
{
    Q_ASSERT(m_root);
    if (!m_root)
        return;

    log(QString());
    log(QStringLiteral("Takeoff: ") + m_header.projectTitle);
    XmlElement &takeoff = m_root->appendChild(QStringLiteral("Takeoff"));
    takeoff.setAttribute(QStringLiteral("Title"), m_header.projectTitle);
    takeoff.appendTextChild(QStringLiteral("Comment"),
                            QStringLiteral("Source file notes by Corvath Software Corp"));
    takeoff.appendTextChild(QStringLiteral("Folder"), m_header.projectShortName);
    takeoff.appendTextChild(QStringLiteral("DataPath"), m_header.projectPath);
    // Taken now, after the sections: the time the build ended.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    takeoff.appendTextChild(QStringLiteral("Created"), createdText(now, m_locale));
    takeoff.appendTextChild(QStringLiteral("User"), m_header.userName);
    const QString tableVersion = m_header.projRec.TableVer.isEmpty() ? QStringLiteral("0.0.0.0")
                                                                     : m_header.projRec.TableVer;
    takeoff.appendTextChild(QStringLiteral("TableVersion"), tableVersion);
    takeoff.appendTextChild(QStringLiteral("ExportVersion"), m_header.exportVersion);
}

void ExportDocumentBuilder::release()
{
    m_project = nullptr;
    m_root = nullptr;
}

void ExportDocumentBuilder::run()
{
    BuildFrame();
    GetProject();
    GetTakeoff();
    release();
}
