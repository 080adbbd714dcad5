/*
 * Puts a takeoff record back to its starting state: a freshly constructed record with the system
 * name set, no project open and every label given its initial caption.
 */
#include "base/records/takeoffrec.h"

void InitTakeoffRec(TTakeoffRec &rec)
{
    // Assigning a new record first empties every text, DataPath and the recent-project list, so
    // only the fields set below differ from their defaults.
    rec = TTakeoffRec();
    rec.SystemName = QStringLiteral("QuantraSystem");
    rec.ProjectOpen = false;

    TLabelRec &l = rec.Labels;
    l.Location1 = QStringLiteral("Location");
    l.Location2 = QStringLiteral("Drawing");
    l.Location3 = QStringLiteral("Section");
    l.Location4 = QStringLiteral("Notes");
    l.Contact1 = QStringLiteral("Contact1");
    l.Contact2 = QStringLiteral("Contact2");
    l.Contact3 = QStringLiteral("Contact3");
    l.Contact4 = QStringLiteral("Contact4");
    l.Alteration1 = QStringLiteral("Phase");
    l.Alteration2 = QStringLiteral("Revision");
    l.Alteration3 = QStringLiteral("Phase2");
    l.Alteration4 = QStringLiteral("Revision2");
    l.Markup1 = QStringLiteral("Markup");
    l.Markup2 = QStringLiteral("Fee");
    // Material and labor share the same two captions, Direct and Indirect.
    l.Material1 = QStringLiteral("Direct");
    l.Material2 = QStringLiteral("Indirect");
    l.Labor1 = QStringLiteral("Direct");
    l.Labor2 = QStringLiteral("Indirect");
}
