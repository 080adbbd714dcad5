/*
 * Builds a file-name part from a title in two passes: the first puts an underscore before a
 * leading digit and replaces listed punctuation, blanks and line-breaking characters, and the
 * second collapses runs of underscores.
 */
#include "base/toolbox/safename.h"

namespace {

bool isReplaced(QChar c)
{
    static const QString replaced = QStringLiteral(" !#$%&'()*+,-./:<=>@^");
    // Control characters (C0, DEL, C1) and the Unicode line and paragraph separators
    // would break the file name over lines or hide characters in it.
    const QChar::Category category = c.category();
    return replaced.contains(c) || category == QChar::Other_Control
        || category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
}

} // namespace

QString SafeName(const QString &text)
{
    if (text.isEmpty())
        return QString();

    QString intermediate;
    intermediate.reserve(text.size() + 1);
    qsizetype start = 0;
    // Only an ASCII digit at the start counts, and it is kept after the added underscore. Example:
    // "3 Walls - A" gives "_3_Walls___A", then "_3_Walls_A".
    const char16_t first = text.at(0).unicode();
    if (first >= u'0' && first <= u'9') {
        intermediate += QLatin1Char('_');
        intermediate += text.at(0);
        start = 1;
    }
    for (qsizetype i = start; i < text.size(); ++i)
        intermediate += isReplaced(text.at(i)) ? QLatin1Char('_') : text.at(i);

    // A single character cannot hold a run of underscores.
    if (intermediate.size() < 2)
        return intermediate;

    QString result;
    result.reserve(intermediate.size());
    result += intermediate.at(0);
    for (qsizetype i = 1; i < intermediate.size(); ++i) {
        // Compares with the previous character of intermediate, so underscores already in the
        // title collapse too.
        if (intermediate.at(i) == QLatin1Char('_') && intermediate.at(i - 1) == QLatin1Char('_'))
            continue;
        result += intermediate.at(i);
    }
    return result;
}

QString YesNoStr(bool flag)
{
    return flag ? QStringLiteral("Yes") : QStringLiteral("No");
}
