#pragma once

#include "buildinfo.h"
#include "export/xmldocument.h"
#include "base/records/projrec.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <vector>

// What the header of an export reads from the application records: the open project
// (TakeoffEnv), the exported phase (the export record), the ContactType setting and the
// project record.
struct ExportHeader
{
    QString projectTitle;      // the project's LongName
    QString projectShortName;  // its folder name
    QString projectPath;       // its folder path
    QString userName;
    int phaseIndex = -1;       // below 0: no phase selected
    QString phaseName;
    int contactType = 1;       // which of the project's contacts fills the job elements
    TProjRec projRec;
    QString exportVersion = QStringLiteral(OUTBRIDGE_VERSION);
};

// Builds the export document of one phase: the declaration, Root, the Project element with
// its job header and sections, and the Takeoff element that records the source. One run is
// BuildFrame(), GetProject(), GetTakeoff(), release(); run() does all four.
class ExportDocumentBuilder
{
public:
    using Log = std::function<void(const QString &line)>;
    using Clock = std::function<QDateTime()>;
    // Writes one section under Project. A section reports and records its own failures:
    // the ones after it run regardless.
    using SectionBuilder = std::function<void(XmlElement &project)>;

    explicit ExportDocumentBuilder(XmlDocument &document, Log log = {});

    void setHeader(const ExportHeader &header) { m_header = header; }
    const ExportHeader &header() const { return m_header; }
    // Called by GetProject after the job header, in the order given.
    void setSectionBuilders(std::vector<SectionBuilder> sections) { m_sections = std::move(sections); }
    void setLog(Log log) { m_log = std::move(log); }
    // The time written as Created; the system clock unless set.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    const Clock &clock() const { return m_clock; }
    // The language of the month in Created; the system locale unless set.
    void setLocale(const QLocale &locale) { m_locale = locale; }
    const QLocale &locale() const { return m_locale; }

    // Clears the document, then adds the declaration and Root with its two marks.
    void BuildFrame();
    // Adds Project with the job header, then runs the sections. Does nothing when no phase
    // is selected.
    void GetProject();
    // Adds Takeoff: where the data came from, who exported it and when.
    void GetTakeoff();
    // Lets go of the run's element references; the document keeps its nodes.
    void release();
    void run();

    XmlElement *root() const { return m_root; }
    // nullptr outside a run and when no phase was selected.
    XmlElement *project() const { return m_project; }

    // The contact that fills the job elements. A ContactType outside 1 to 4 (an edited
    // settings file) falls back to the first contact.
    static const TContactRec &jobContact(const ExportHeader &header);

private:
    void log(const QString &line) const;

    XmlDocument &m_document;
    Log m_log;
    Clock m_clock;
    QLocale m_locale = QLocale::system();
    ExportHeader m_header;
    std::vector<SectionBuilder> m_sections;
    XmlElement *m_root = nullptr;
    XmlElement *m_project = nullptr;
};
