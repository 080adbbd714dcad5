#pragma once

#include "base/buildinfo.h"
#include "export/xmlwriter.h"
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

// Writes the export document of one phase into an XmlWriter, in document order: the
// declaration, Root, the Project element with its job header and sections, and the Takeoff
// element that records the source. One run is BuildFrame(), GetProject(), GetTakeoff(),
// release(); run() does all four.
class ExportDocumentBuilder
{
public:
    using Log = std::function<void(const QString &line)>;
    using Clock = std::function<QDateTime()>;
    // Writes one section into Project (the writer stands inside it). A section reports and
    // records its own failures, and leaves the writer where it found it: the ones after it run
    // regardless.
    using SectionBuilder = std::function<void(XmlWriter &writer)>;

    explicit ExportDocumentBuilder(Log log = {});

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

    // Starts the document in writer: the declaration and Root with its two marks.
    void BuildFrame(XmlWriter &writer);
    // Writes Project with the job header, then runs the sections. Writes nothing when no
    // phase is selected.
    void GetProject();
    // Writes Takeoff: where the data came from, who exported it and when.
    void GetTakeoff();
    // Ends Root and hands everything to the writer's sink; the builder lets go of the writer.
    void release();
    void run(XmlWriter &writer);

    // The contact that fills the job elements. A ContactType outside 1 to 4 (an edited
    // settings file) falls back to the first contact.
    static const TContactRec &jobContact(const ExportHeader &header);

private:
    void log(const QString &line) const;

    XmlWriter *m_writer = nullptr;
    Log m_log;
    Clock m_clock;
    QLocale m_locale = QLocale::system();
    ExportHeader m_header;
    std::vector<SectionBuilder> m_sections;
};
