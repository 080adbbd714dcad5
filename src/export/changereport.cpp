/*
 * Compares two recorded exports of a phase and renders the result as a summary sentence,
 * tab-separated lines or an HTML page. CompareExports matches products by takeoff line number and
 * sorts each into added, removed or changed. For changed products it decodes the packed fields
 * with readRecordFields and lists the differing values through differences and addChange. It gives
 * up with a NotCompared report when a record is damaged, a line number repeats, or most products
 * seem to have been renumbered. The ChangeReport members then read the filled-in state and lists;
 * valueName turns the internal field keys into readable names for all three outputs.
 */
#include "export/changereport.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// Joined between a key and its occurrence count by keyed(); valueName searches for this byte to
// split the count off again as " [n]".
constexpr char OccurrenceMark = '\x1c';

// Returns the part of a key before its first KeySeparator. A key with no separator gives an empty
// view, so a one-part key never matches "Material" or "Labor".
QByteArrayView groupOf(QByteArrayView key)
{
    const qsizetype separator = key.indexOf(ExportRecord::KeySeparator);
    return separator < 0 ? QByteArrayView() : key.first(separator);
}

// The values left out of a comparison: material or labor lines when only one of the two
// exports carried them.
struct Skip
{
    bool materials = false;
    bool labors = false;

    // When neither flag is set, this returns at once so the common case skips the group lookup.
    // Otherwise only keys whose first part is the skipped group are dropped.
    bool operator()(QByteArrayView key) const
    {
        if (!materials && !labors)
            return false;
        const QByteArrayView group = groupOf(key);
        return (materials && group == "Material") || (labors && group == "Labor");
    }
};

struct Keyed
{
    QByteArray key;   // with its occurrence when the key came before in the list
    QByteArrayView value;
};

// The fields with keys that name each one alone: a key's second and later occurrences (a
// prompt listed twice) carry their count.
std::vector<Keyed> keyed(const std::vector<RecordField> &fields, const Skip &skip)
{
    // Reserving for every field over-allocates only when some fields are skipped.
    std::vector<Keyed> result;
    result.reserve(fields.size());
    QHash<QByteArrayView, int> seen;
    for (const RecordField &field : fields) {
        if (skip(field.key))
            continue;
        // The count is kept per original key. For a key A listed three times, the keys become "A",
        // "A<mark>2" and "A<mark>3". The first occurrence keeps the plain key, which matches the
        // name the side-by-side path in differences uses.
        const int occurrence = ++seen[field.key];
        QByteArray key = field.key.toByteArray();
        if (occurrence > 1)
            key += OccurrenceMark + QByteArray::number(occurrence);
        result.push_back(Keyed{std::move(key), field.value});
    }
    return result;
}

// The texts of a side that is absent stay null. hadBefore and hasAfter are what tell "not there"
// apart from "there but empty" for cell().
ChangeReport::Value value(QByteArrayView key, QByteArrayView before, QByteArrayView after, bool hadBefore,
                          bool hasAfter)
{
    ChangeReport::Value v;
    v.name = ChangeReport::valueName(key);
    v.before = hadBefore ? QString::fromUtf8(before) : QString();
    v.after = hasAfter ? QString::fromUtf8(after) : QString();
    v.hadBefore = hadBefore;
    v.hasAfter = hasAfter;
    return v;
}

// A cost line has exactly three key parts, such as Material, a name and a number, and shows in
// valueName as `Material "x" #n`. A one- or two-part Material key is treated as an ordinary value.
bool isCostLine(QByteArrayView key)
{
    const QByteArrayView group = groupOf(key);
    return (group == "Material" || group == "Labor") && key.count(ExportRecord::KeySeparator) == 2;
}

// A cost line's members: name and text, in the file's order.
QList<std::pair<QByteArrayView, QByteArrayView>> members(QByteArrayView packed)
{
    QList<std::pair<QByteArrayView, QByteArrayView>> result;
    // Without this check an empty packed value would yield one nameless, empty member.
    if (packed.isEmpty())
        return result;
    qsizetype start = 0;
    // The bound is <= so that a final separator still yields a last, empty member. After the last
    // member, end is set to size, start becomes size + 1 and the loop stops.
    while (start <= packed.size()) {
        qsizetype end = packed.indexOf(ExportRecord::MemberSeparator, start);
        if (end < 0)
            end = packed.size();
        const QByteArrayView member = packed.sliced(start, end - start);
        // A member with no MemberNameEnd becomes a name with an empty text. Only the first
        // MemberNameEnd splits, so later ones stay in the text.
        const qsizetype nameEnd = member.indexOf(ExportRecord::MemberNameEnd);
        if (nameEnd < 0)
            result.append({member, QByteArrayView()});
        else
            result.append({member.first(nameEnd), member.sliced(nameEnd + 1)});
        start = end + 1;
    }
    return result;
}

// A whole cost line in one text: "Qty 2; Uom Sheet; Cost 80; ...".
QByteArray membersText(QByteArrayView packed)
{
    // The result reads as "name text" pairs joined by "; ". It is used when a cost line exists on
    // only one side, so the whole line appears as a single value.
    QByteArray text;
    for (const auto &[name, memberValue] : members(packed)) {
        if (!text.isEmpty())
            text += "; ";
        text += name;
        text += ' ';
        text += memberValue;
    }
    return text;
}

// One changed field; a cost line that is on both sides gives one change per changed member.
void addChange(QList<ChangeReport::Value> &changes, QByteArrayView key, QByteArrayView before, QByteArrayView after,
               bool hadBefore, bool hasAfter)
{
    // Only cost lines present on both sides are broken down member by member. Every other case
    // gives a single Value for the whole field.
    if (!isCostLine(key)) {
        changes << value(key, before, after, hadBefore, hasAfter);
        return;
    }
    if (!hadBefore || !hasAfter) {
        changes << value(key, membersText(before), membersText(after), hadBefore, hasAfter);
        return;
    }
    const QString line = ChangeReport::valueName(key);
    const auto old = members(before);
    const auto now = members(after);
    // seen marks earlier members already paired. This lets repeated member names pair in order:
    // the first later "Cost" takes the first earlier "Cost", the second takes the second.
    std::vector<bool> seen(size_t(old.size()), false);
    for (const auto &[name, text] : now) {
        qsizetype found = -1;
        // This is a linear search per member, so the cost grows with the square of the member
        // count. Cost lines are assumed to have few members.
        for (qsizetype i = 0; i < old.size() && found < 0; ++i) {
            if (!seen[size_t(i)] && old.at(i).first == name)
                found = i;
        }
        ChangeReport::Value v;
        v.name = line + QLatin1Char(' ') + QString::fromUtf8(name);
        v.after = QString::fromUtf8(text);
        if (found >= 0) {
            seen[size_t(found)] = true;
            // An unchanged member yields no Value. A cost line whose members were only reordered
            // therefore adds nothing.
            if (old.at(found).second == text)
                continue;
            v.before = QString::fromUtf8(old.at(found).second);
        } else {
            // A member new on the later side keeps a null before text and is shown as absent.
            v.hadBefore = false;
        }
        changes << v;
    }
    // Earlier members that no later member paired with were dropped. They come after the changed
    // and added ones, in the earlier file's order.
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (seen[size_t(i)])
            continue;
        ChangeReport::Value v;
        v.name = line + QLatin1Char(' ') + QString::fromUtf8(old.at(i).first);
        v.before = QString::fromUtf8(old.at(i).second);
        v.hasAfter = false;
        changes << v;
    }
}

// The values that differ between two lists of fields, in the later list's order, then those
// only the earlier one had.
QList<ChangeReport::Value> differences(const std::vector<RecordField> &before, const std::vector<RecordField> &after,
                                       const Skip &skip)
{
    QList<ChangeReport::Value> changes;
    // Nearly always the same keys in the same order: compared side by side.
    bool sameKeys = before.size() == after.size();
    for (size_t i = 0; sameKeys && i < before.size(); ++i)
        sameKeys = before[i].key == after[i].key;
    if (sameKeys && !skip.materials && !skip.labors) {
        QHash<QByteArrayView, int> seen;
        for (size_t i = 0; i < after.size(); ++i) {
            if (before[i].value == after[i].value)
                continue;
            // A key listed twice gets its count in the name, as below.
            bool twice = false;
            // This checks only earlier positions, so the first occurrence of a repeated key stays
            // on this path. The name it gets equals the unmarked key keyed() would give it.
            for (size_t k = 0; k < i && !twice; ++k)
                twice = after[k].key == after[i].key;
            if (!twice) {
                addChange(changes, after[i].key, before[i].value, after[i].value, true, true);
                continue;
            }
            // A changed second occurrence needs the marked name that keyed() builds. Any changes
            // gathered so far are discarded so the general path below rebuilds the whole list
            // without duplicates.
            sameKeys = false;
            changes.clear();
            break;
        }
        if (sameKeys)
            return changes;
    }

    // The general path handles differing key lists, skipped groups and repeated keys. Each key is
    // made unique, then matched by hash rather than by position.
    const std::vector<Keyed> earlier = keyed(before, skip);
    const std::vector<Keyed> later = keyed(after, skip);
    // The hash views the QByteArray keys held in earlier. earlier stays const and unresized for
    // the rest of the function, so the views stay valid.
    QHash<QByteArrayView, size_t> index;
    index.reserve(qsizetype(earlier.size()));
    for (size_t i = 0; i < earlier.size(); ++i)
        index.insert(earlier[i].key, i);
    // Keys never matched are the earlier-only fields. They are reported after the later list has
    // been walked, in the earlier order.
    std::vector<bool> matched(earlier.size(), false);
    for (const Keyed &field : later) {
        const auto found = index.constFind(field.key);
        if (found == index.cend()) {
            addChange(changes, field.key, {}, field.value, false, true);
            continue;
        }
        matched[*found] = true;
        const QByteArrayView old = earlier[*found].value;
        if (old != field.value)
            addChange(changes, field.key, old, field.value, true, true);
    }
    for (size_t i = 0; i < earlier.size(); ++i) {
        if (!matched[i])
            addChange(changes, earlier[i].key, earlier[i].value, {}, true, false);
    }
    return changes;
}

// What a line shows of itself in the lists.
ChangeReport::Line describe(qint64 line, const std::vector<RecordField> &fields)
{
    ChangeReport::Line result;
    result.line = line;
    // A missing size field leaves its view empty. sizes then still has both separators, for
    // example "600 x  x 560" when Height is absent.
    QByteArrayView width, height, depth;
    for (const RecordField &field : fields) {
        if (field.key == "FileName")
            result.product = QString::fromUtf8(field.value);
        else if (field.key == "Location")
            result.location = QString::fromUtf8(field.value);
        else if (field.key == "Quantity")
            result.quantity = QString::fromUtf8(field.value);
        else if (field.key == "Width")
            width = field.value;
        else if (field.key == "Height")
            height = field.value;
        else if (field.key == "Depth")
            depth = field.value;
    }
    // The order is always width, height, depth, whatever order the fields came in. This matches
    // the "W x H x D" heading in toHtml.
    result.sizes = QStringLiteral("%1 x %2 x %3")
                       .arg(QString::fromUtf8(width), QString::fromUtf8(height), QString::fromUtf8(depth));
    return result;
}

QString count(qsizetype n, const char *one, const char *many)
{
    // This picks the singular or plural noun, for example count(1, ...) gives "1 line added" and
    // count(3, ...) gives "3 lines added".
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1StringView(n == 1 ? one : many));
}

// A value in a tab-separated line: nothing in it may end the field or the line.
QString field(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        // The backslash itself is escaped, so a reader can tell an escaped tab ("\t" as two
        // characters) from a literal backslash followed by t ("\\t").
        case u'\\': result += QStringLiteral("\\\\"); break;
        case u'\t': result += QStringLiteral("\\t"); break;
        case u'\n': result += QStringLiteral("\\n"); break;
        case u'\r': result += QStringLiteral("\\r"); break;
        default: result += c; break;
        }
    }
    return result;
}

QString tabbed(const QStringList &fields)
{
    QStringList escaped;
    escaped.reserve(fields.size());
    for (const QString &text : fields)
        escaped << field(text);
    return escaped.join(QLatin1Char('\t'));
}

QString isoTime(const QDateTime &time)
{
    // An invalid time becomes an empty field, which keeps the column count of the line fixed.
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

// A value as a cell: a value that is not there is a dash, an empty one says so.
QString cell(const QString &text, bool present)
{
    // A missing value shows as a dash and an empty one as "(empty)". Only real text is
    // HTML-escaped, because both placeholders are already markup.
    if (!present)
        return QStringLiteral("&mdash;");
    if (text.isEmpty())
        return QStringLiteral("<i>(empty)</i>");
    return html(text);
}

} // namespace

QString ChangeReport::timeText(const QDateTime &time)
{
    // A fixed English locale keeps month abbreviations the same on every system. The time is
    // converted to local time first, so the text differs from the UTC isoTime output.
    return QLocale(QLocale::English).toString(time.toLocalTime(), QStringLiteral("d MMM yyyy HH:mm"));
}

QString ChangeReport::valueName(QByteArrayView key)
{
    QString occurrence;
    // The occurrence count is split off before the key is broken into parts, so a repeated `Prompt
    // "Width"` becomes `Prompt "Width" [2]`.
    const qsizetype mark = key.indexOf(OccurrenceMark);
    if (mark >= 0) {
        occurrence = QStringLiteral(" [%1]").arg(QString::fromUtf8(key.sliced(mark + 1)));
        key = key.first(mark);
    }
    const QList<QByteArray> parts = key.toByteArray().split(ExportRecord::KeySeparator);
    QString name;
    if (parts.size() == 1) {
        // Only these single-part keys get friendlier labels; any other one-part key is shown as
        // its raw text.
        static const QHash<QByteArray, QString> names{
            {QByteArrayLiteral("Name"), QStringLiteral("Export name")},
            {QByteArrayLiteral("FileName"), QStringLiteral("Product")},
            {QByteArrayLiteral("PictureName"), QStringLiteral("Picture")},
            {QByteArrayLiteral("LinkIDSpecificationGroup"), QStringLiteral("Specification")},
            {QByteArrayLiteral("LinkIDPriceGroup"), QStringLiteral("Price group")},
        };
        name = names.value(parts.first(), QString::fromUtf8(parts.first()));
    } else if (parts.size() == 2) {
        name = QStringLiteral("%1 \"%2\"").arg(QString::fromUtf8(parts.at(0)), QString::fromUtf8(parts.at(1)));
    } else if (parts.size() == 3) {
        name = QStringLiteral("%1 \"%2\" #%3")
                   .arg(QString::fromUtf8(parts.at(0)), QString::fromUtf8(parts.at(1)), QString::fromUtf8(parts.at(2)));
    } else {
        // Keys with four or more parts have no set format, so their parts are just joined with
        // spaces.
        QStringList texts;
        for (const QByteArray &part : parts)
            texts << QString::fromUtf8(part);
        name = texts.join(QLatin1Char(' '));
    }
    return name + occurrence;
}

QList<std::pair<QString, QString>> ChangeReport::namedValues(QByteArrayView packed)
{
    QList<std::pair<QString, QString>> result;
    std::vector<RecordField> fields;
    // A record that cannot be read gives an empty list rather than a partial one.
    if (!readRecordFields(packed, fields))
        return result;
    for (const RecordField &field : fields) {
        const QString name = valueName(field.key);
        // Cost lines expand to one pair per member, named like the member changes in addChange,
        // for example `Material "x" #1 Qty`.
        if (!isCostLine(field.key)) {
            result.append({name, QString::fromUtf8(field.value)});
            continue;
        }
        for (const auto &[member, text] : members(field.value))
            result.append({name + QLatin1Char(' ') + QString::fromUtf8(member), QString::fromUtf8(text)});
    }
    return result;
}

QString ChangeReport::summary() const
{
    // Only a Compared report goes on to count its lists. The other two states describe why there
    // is nothing to count.
    switch (state) {
    case State::NoEarlierExport:
        return QStringLiteral("No earlier export of this phase to compare with");
    case State::NotCompared:
        if (earlierExport.isValid())
            return QStringLiteral("Could not compare with the export of %1: %2").arg(timeText(earlierExport), problem);
        return QStringLiteral("Could not compare with the last export: %1").arg(problem);
    case State::Compared:
        break;
    }
    const QString since = QStringLiteral("Since the export of %1: ").arg(timeText(earlierExport));
    // hasChanges is consulted first. A report that is Compared but has changes only in totals
    // still reaches the text below with three zero counts.
    if (!hasChanges())
        return since + QStringLiteral("no change");
    QString text = since + count(added.size(), "line added", "lines added") + QStringLiteral(", ")
        + QString::number(removed.size()) + QStringLiteral(" removed, ") + QString::number(changed.size())
        + QStringLiteral(" changed");
    // When every line list is empty yet hasChanges held, the change must be in the totals, so the
    // text says so instead of leaving "0 removed, 0 changed" unexplained.
    if (added.isEmpty() && removed.isEmpty() && changed.isEmpty())
        text += QStringLiteral("; the totals changed");
    return text;
}

QStringList ChangeReport::changeLines() const
{
    QStringList lines;
    switch (state) {
    case State::NoEarlierExport:
        lines << tabbed({QStringLiteral("no-earlier-export")});
        return lines;
    case State::NotCompared:
        lines << tabbed({QStringLiteral("not-compared"), isoTime(earlierExport), problem});
        return lines;
    case State::Compared:
        break;
    }
    // The header line always carries all four counts, even when they are zero. Each list then
    // follows as one line per entry, with the tag in the first field.
    lines << tabbed({QStringLiteral("compared"), isoTime(earlierExport),
                     QStringLiteral("added=%1").arg(added.size()), QStringLiteral("removed=%1").arg(removed.size()),
                     QStringLiteral("changed=%1").arg(changed.size()), QStringLiteral("totals=%1").arg(totals.size())});
    for (const QString &note : notes)
        lines << tabbed({QStringLiteral("note"), note});
    for (const Line &line : added)
        lines << tabbed({QStringLiteral("added"), QString::number(line.line), line.product, line.location, line.quantity});
    for (const Line &line : removed)
        lines << tabbed({QStringLiteral("removed"), QString::number(line.line), line.product, line.location, line.quantity});
    for (const Line &line : changed) {
        for (const Value &v : line.values)
            lines << tabbed({QStringLiteral("changed"), QString::number(line.line), v.name, v.before, v.after});
    }
    for (const Value &v : totals)
        lines << tabbed({QStringLiteral("total"), v.name, v.before, v.after});
    return lines;
}

QString ChangeReport::toHtml() const
{
    QString page;
    page += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>");
    const QString title = QStringLiteral("Changes in phase %1 of %2").arg(phaseName, projectTitle);
    page += html(title);
    page += QStringLiteral(
        "</title>\n<style>\nbody { font-family: sans-serif; }\n"
        "table { border-collapse: collapse; margin-bottom: 1em; }\n"
        "th, td { border: 1px solid #999; padding: 2px 6px; text-align: left; vertical-align: top; }\n"
        "th { background: #e8e8e8; }\n.problem { color: #a00000; font-weight: bold; }\n"
        "</style></head><body>\n");
    page += QStringLiteral("<h1>%1</h1>\n").arg(html(title));
    if (isPreview)
        page += QStringLiteral("<p>The phase as it stands now (%1), not exported.</p>\n").arg(html(timeText(laterExport)));
    else if (laterExport.isValid())
        page += QStringLiteral("<p>Exported %1.</p>\n").arg(html(timeText(laterExport)));
    // NoEarlierExport also counts as failed, so its summary is styled as a problem and the page
    // ends after it. Only NotCompared gets the extra warning that nothing is known.
    const bool failed = state != State::Compared;
    page += QStringLiteral("<p%1>%2</p>\n").arg(failed ? QStringLiteral(" class=\"problem\"") : QString(), html(summary()));
    if (failed) {
        if (state == State::NotCompared)
            page += QStringLiteral("<p>Nothing is known about what changed: check the phase before sending it.</p>\n");
        page += QStringLiteral("</body></html>\n");
        return page;
    }
    for (const QString &note : notes)
        page += QStringLiteral("<p><b>Note:</b> %1</p>\n").arg(html(note));

    // Empty lists produce no heading or table at all, so a page with only changes shows no "Lines
    // added (0)".
    const auto lineTable = [&page](const QString &heading, const QList<Line> &lines) {
        if (lines.isEmpty())
            return;
        page += QStringLiteral("<h2>%1 (%2)</h2>\n<table>\n<tr><th>Line</th><th>Product</th><th>Location</th>"
                               "<th>Quantity</th><th>W x H x D</th></tr>\n")
                    .arg(html(heading))
                    .arg(lines.size());
        for (const Line &line : lines)
            page += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>\n")
                        .arg(line.line)
                        .arg(html(line.product), html(line.location), html(line.quantity), html(line.sizes));
        page += QStringLiteral("</table>\n");
    };
    lineTable(QStringLiteral("Lines added"), added);
    lineTable(QStringLiteral("Lines removed"), removed);
    if (!changed.isEmpty()) {
        page += QStringLiteral("<h2>Lines changed (%1)</h2>\n<table>\n<tr><th>Line</th><th>Product</th>"
                               "<th>Location</th><th>Value</th><th>Was</th><th>Is now</th></tr>\n")
                    .arg(changed.size());
        for (const Line &line : changed) {
            for (qsizetype i = 0; i < line.values.size(); ++i) {
                const Value &v = line.values.at(i);
                page += QStringLiteral("<tr>");
                // The line's own cells are written once, on its first value row, and span all its
                // value rows. Each later row adds only the value, before and after cells.
                if (i == 0)
                    page += QStringLiteral("<td rowspan=\"%1\">%2</td><td rowspan=\"%1\">%3</td><td rowspan=\"%1\">%4</td>")
                                .arg(line.values.size())
                                .arg(line.line)
                                .arg(html(line.product), html(line.location));
                page += QStringLiteral("<td>%1</td><td>%2</td><td>%3</td></tr>\n")
                            .arg(html(v.name), cell(v.before, v.hadBefore), cell(v.after, v.hasAfter));
            }
        }
        page += QStringLiteral("</table>\n");
    }
    if (!totals.isEmpty()) {
        page += QStringLiteral("<h2>Totals changed (%1)</h2>\n<table>\n<tr><th>Total</th><th>Was</th>"
                               "<th>Is now</th></tr>\n")
                    .arg(totals.size());
        for (const Value &v : totals)
            page += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>\n")
                        .arg(html(v.name), cell(v.before, v.hadBefore), cell(v.after, v.hasAfter));
        page += QStringLiteral("</table>\n");
    }
    page += QStringLiteral("</body></html>\n");
    return page;
}

ChangeReport CompareExports(const ExportRecord &earlier, const ExportRecord &later)
{
    ChangeReport report;
    report.projectTitle = later.projectTitle;
    report.phaseName = later.phaseName;
    report.earlierExport = earlier.exportedAt;
    report.laterExport = later.exportedAt;
    // Clearing the lists keeps any partial results out of a failed report. The lambda returns a
    // copy of report, so each early return hands back the cleared state with its problem text.
    const auto notCompared = [&report](const QString &problem) {
        report.state = ChangeReport::State::NotCompared;
        report.problem = problem;
        report.added.clear();
        report.removed.clear();
        report.changed.clear();
        report.totals.clear();
        report.notes.clear();
        return report;
    };
    // A problem recorded with either export stops the comparison before any product is read.
    if (!earlier.problem.isEmpty())
        return notCompared(QStringLiteral("the earlier export could not be recorded (%1)").arg(earlier.problem));
    if (!later.problem.isEmpty())
        return notCompared(QStringLiteral("this export could not be recorded (%1)").arg(later.problem));

    const size_t earlierCount = earlier.products.size();
    // Each line number must map to one earlier product. A repeated number would make the line
    // match ambiguous, so the comparison is refused instead.
    QHash<qint64, size_t> earlierIndex;
    earlierIndex.reserve(qsizetype(earlierCount));
    for (size_t i = 0; i < earlierCount; ++i) {
        if (earlierIndex.contains(earlier.products[i].line))
            return notCompared(QStringLiteral("the earlier export lists the takeoff line %1 twice")
                                   .arg(earlier.products[i].line));
        earlierIndex.insert(earlier.products[i].line, i);
    }

    Skip skip;
    // A group is skipped only when exactly one side carried it. If both sides lack it, or both
    // have it, it is compared normally.
    skip.materials = earlier.hasMaterials != later.hasMaterials;
    skip.labors = earlier.hasLabors != later.hasLabors;
    // before is the earlier side's flag. When true, the earlier export had the group and this one
    // lacks it, which picks the first wording.
    const auto note = [&report](bool differs, bool before, const char *what) {
        if (!differs)
            return;
        report.notes << (before ? QStringLiteral("The earlier export carried the %1 lines of the products, this one does "
                                                 "not: they are left out of the comparison.")
                                : QStringLiteral("This export carries the %1 lines of the products, the earlier one did "
                                                 "not: they are left out of the comparison."))
                            .arg(QLatin1StringView(what));
    };
    note(skip.materials, earlier.hasMaterials, "material");
    note(skip.labors, earlier.hasLabors, "labor");

    // matched marks earlier products whose line number appears in the later export. same marks
    // those whose packed fields are also byte-identical.
    std::vector<bool> matched(earlierCount, false);
    std::vector<bool> same(earlierCount, false);
    // The products of both sides that are not the same on the same line: for the renumbering check.
    std::vector<size_t> laterUnmatched;
    std::vector<RecordField> before;
    std::vector<RecordField> after;
    QSet<qint64> laterLines;
    laterLines.reserve(qsizetype(later.products.size()));
    for (size_t i = 0; i < later.products.size(); ++i) {
        const ExportRecord::Product &product = later.products[i];
        // Line numbers in the later export must also be unique, for the same reason as in the
        // earlier one.
        if (laterLines.contains(product.line))
            return notCompared(QStringLiteral("this export lists the takeoff line %1 twice").arg(product.line));
        laterLines.insert(product.line);
        const QByteArrayView fields = later.fields(product);
        const auto found = earlierIndex.constFind(product.line);
        if (found == earlierIndex.cend()) {
            if (!readRecordFields(fields, after))
                return notCompared(QStringLiteral("the record of this export is damaged"));
            report.added << describe(product.line, after);
            laterUnmatched.push_back(i);
            continue;
        }
        matched[*found] = true;
        const QByteArrayView old = earlier.fields(earlier.products[*found]);
        // Byte-identical records are settled without decoding. Such products take no part in the
        // renumbering check either.
        if (old == fields) {
            same[*found] = true;
            continue;
        }
        // Both records are decoded only when their bytes differ, so a damaged but unchanged record
        // is never noticed here.
        if (!readRecordFields(old, before) || !readRecordFields(fields, after))
            return notCompared(QStringLiteral("a record of the two exports is damaged"));
        QList<ChangeReport::Value> values = differences(before, after, skip);
        // A product with differing bytes counts for the renumbering check even when all its
        // differences fall in skipped groups and the line is not reported as changed.
        laterUnmatched.push_back(i);
        if (values.isEmpty())
            continue;
        ChangeReport::Line line = describe(product.line, after);
        line.values = std::move(values);
        report.changed << std::move(line);
    }
    // This is a multiset of the earlier records that did not stand unchanged on their own line,
    // counted by exact packed content. It includes removed products.
    QHash<QByteArrayView, int> earlierUnmatched;
    for (size_t i = 0; i < earlierCount; ++i) {
        const ExportRecord::Product &product = earlier.products[i];
        if (!matched[i]) {
            if (!readRecordFields(earlier.fields(product), before))
                return notCompared(QStringLiteral("the record of the earlier export is damaged"));
            report.removed << describe(product.line, before);
        }
        // Removed products were never marked same, so they enter the multiset too, alongside those
        // changed on their line.
        if (!same[i])
            ++earlierUnmatched[earlier.fields(product)];
    }

    // Lines renumbered in between (a project copied or rebuilt in Quantra) would read as every
    // line removed and added again, or as every line changed into another: most products then
    // stand, unchanged, under another line than before.
    qsizetype moved = 0;
    // Each later candidate uses up one matching earlier copy. For example, if the earlier export
    // had two identical products and the later one has three, only two count as moved.
    for (size_t i : laterUnmatched) {
        const auto found = earlierUnmatched.find(later.fields(later.products[i]));
        if (found != earlierUnmatched.end() && *found > 0) {
            --*found;
            ++moved;
        }
    }
    const qsizetype largest = qsizetype(std::max(earlierCount, later.products.size()));
    if (moved >= 2 && moved * 2 > largest)
        return notCompared(QStringLiteral("the takeoff lines appear renumbered: %1 of %2 products stand unchanged under "
                                          "other line numbers than before, so the lines cannot be matched")
                               .arg(moved)
                               .arg(largest));

    std::vector<RecordField> totalsBefore;
    std::vector<RecordField> totalsAfter;
    // Totals are compared with the same skip flags, so totals for a group carried by only one side
    // are left out too.
    if (!readRecordFields(earlier.totals, totalsBefore) || !readRecordFields(later.totals, totalsAfter))
        return notCompared(QStringLiteral("the totals of a record are damaged"));
    report.totals = differences(totalsBefore, totalsAfter, skip);

    // Products are gathered in the later export's order, and removed ones in the earlier order.
    // Sorting by line number gives all three lists one stable order for every output.
    const auto byLine = [](const ChangeReport::Line &a, const ChangeReport::Line &b) { return a.line < b.line; };
    std::sort(report.added.begin(), report.added.end(), byLine);
    std::sort(report.removed.begin(), report.removed.end(), byLine);
    std::sort(report.changed.begin(), report.changed.end(), byLine);
    report.state = ChangeReport::State::Compared;
    return report;
}
