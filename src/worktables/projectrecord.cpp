/*
 * Reads the project header row of tblProject into m_projRec for the export, along with the
 * contacts it links to in the Client table. GetProjectRecord() opens the table, moves to its first
 * row and calls GetContacts() on that row. It then copies each header column, putting fallbacks in
 * for empty text and null dates. Both methods report a Failure through m_ui instead of throwing,
 * so a failed read leaves m_projRec partly filled and the caller carries on.
 */
#include "worktables/datamodule.h"

#include "base/failure.h"
#include "base/settings/apprec.h"
#include "base/records/takeoffrec.h"
#include "worktables/buildui.h"
#include "db/field.h"
#include "base/records/projrec.h"

#include <QDate>
#include <QTime>

namespace {

QDateTime dateOr(const db::Field &field, const QDateTime &fallback)
{
    // A null field gives the fallback; otherwise the engine's date number is turned into a
    // QDateTime by db::fromDateTimeNumber.
    return field.IsNull() ? fallback : db::fromDateTimeNumber(field.AsDateTime());
}

} // namespace

void TDataModule1::GetProjectRecord()
{
    try {
        tblProject.Open();
        tblProject.First();
        if (tblProject.Eof()) {
            // Nothing to read: every value below takes its default, which the export then writes.
            m_ui.warning(QStringLiteral("Project.db of \"%1\" has no record: the export's header has no table "
                                        "version (\"0.0.0.0\"), no dates of its own and no contacts")
                             .arg(m_takeoffEnv.ProjectName));
        }
        // Called while the cursor is on the header row, because GetContacts() reads the
        // LINK_CONTACTn fields from tblProject's current row.
        GetContacts();

        const auto column = [this](const char *name) -> db::Field & {
            return tblProject.FieldByName(QString::fromLatin1(name));
        };
        // Midnight UTC of today's date, the fallback for every missing date column below.
        const QDateTime today(QDate::currentDate(), QTime(0, 0), Qt::UTC);
        // A time without a date is a time on the VCL's day zero.
        const QDateTime threePm(QDate(1899, 12, 30), QTime(15, 0), Qt::UTC);

        m_projRec.Estimator = column("P_ESTIMATOR").AsString();
        // An empty estimator falls back to the user name held in m_takeoffEnv.
        if (m_projRec.Estimator.isEmpty())
            m_projRec.Estimator = m_takeoffEnv.UserName;
        m_projRec.TableVer = column("TABLE_VER").AsString();
        if (m_projRec.TableVer.isEmpty())
            m_projRec.TableVer = QStringLiteral("0.0.0.0");
        m_projRec.ClosingDate = dateOr(column("CLOSING_DATE"), today);
        // A null closing time falls back to 15:00.
        m_projRec.ClosingTime = dateOr(column("CLOSING_TIME"), threePm);
        m_projRec.PlanDate = dateOr(column("PLAN_DATE"), today);
        m_projRec.ProjectedStart = dateOr(column("PROJECTED_STARTDATE"), today);
        // The numeric columns below are copied with no fallback of their own.
        m_projRec.ProjectedDuration = column("PROJECTED_Duration").AsInteger();
        m_projRec.CostMaterial = column("COST_MATERIAL").AsFloat();
        m_projRec.CostLabor = column("COST_LABOR").AsFloat();
        m_projRec.CostMaterial2 = column("COST_MATERIAL2").AsFloat();
        m_projRec.CostLabor2 = column("COST_LABOR2").AsFloat();
        m_projRec.QtyLabor = column("QTY_LABOR").AsFloat();
        m_projRec.QtyLabor2 = column("QTY_LABOR2").AsFloat();
        m_projRec.CostBuy = column("COST_BUY").AsFloat();
        m_projRec.CostAllow = column("COST_ALLOW").AsFloat();
        m_projRec.CostGC = column("COST_GC").AsFloat();
        m_projRec.Tax1 = column("TAX1").AsFloat();
        m_projRec.Tax2 = column("TAX2").AsFloat();
        m_projRec.MuMaterial = column("MU_MATERIAL").AsInteger();
        m_projRec.MuMaterial2 = column("MU_MATERIAL2").AsInteger();
        m_projRec.MuLabor = column("MU_LABOR").AsInteger();
        m_projRec.MuLabor2 = column("MU_LABOR2").AsInteger();
        m_projRec.MuBuyout = column("MU_BUYOUT").AsInteger();
        m_projRec.MuProfit = column("MU_PROFIT").AsInteger();
    } catch (const Failure &f) {
        // The header only feeds the export's job contact and table version: the build goes on.
        m_ui.message(QStringLiteral("Error opening project.db\r\n") + f.message());
    }
}

void TDataModule1::GetContacts()
{
    try {
        // Contacts is addressed from 1 to TContactList::Count here; a null LINK_CONTACTn stores
        // -1, the value the warning test below treats as "not linked".
        for (int n = 1; n <= TContactList::Count; ++n) {
            const db::Field &link = tblProject.FieldByName(QStringLiteral("LINK_CONTACT") + QString::number(n));
            m_projRec.Contacts[n].Link = link.IsNull() ? -1 : link.AsInteger();
        }
        // Contacts with Link -1 are looked up too. When no Client row comes back, their text
        // fields are cleared.
        for (TContactRec &contact : m_projRec.Contacts) {
            // The query is closed and its SQL set again on each pass before the next contact's
            // LinkClient is bound.
            qryClient.Close();
            qryClient.setSQL({QStringLiteral("SELECT * from Client"),
                              QStringLiteral("WHERE Client.LinkClient=:LinkClient")});
            qryClient.ParamByName(QStringLiteral("LinkClient")).setAsInteger(contact.Link);
            qryClient.Open();
            if (qryClient.Eof()) {
                // The entry's position relative to Contacts[1], plus one, gives the 1-based
                // contact number that LINK_CONTACTn and ContactType use.
                const int n = int(&contact - &m_projRec.Contacts[1]) + 1;
                // The export's job contact is the contact ContactType names.
                if (contact.Link != -1 && n == m_settings.ContactType) {
                    m_ui.warning(QStringLiteral("Contact %1 of \"%2\" (LinkClient %3) is not in Client.db: the "
                                                "export's job contact is empty")
                                     .arg(n)
                                     .arg(m_takeoffEnv.ProjectName)
                                     .arg(contact.Link));
                }
                // Clearing keeps text from an earlier read out of a contact whose client is
                // missing.
                contact.Name.clear();
                contact.MainContact.clear();
                contact.Address.clear();
                contact.CityProv.clear();
                contact.Postal.clear();
                contact.Phone.clear();
                contact.Fax.clear();
                continue;
            }
            const auto text = [this](const char *name) {
                return qryClient.FieldByName(QString::fromLatin1(name)).AsString();
            };
            contact.Name = text("Name");
            contact.MainContact = text("MainContact");
            contact.Address = text("Address");
            // Example: City "Springfield" and Prov "ON" give "Springfield, ON"; when both are
            // empty the result is ", ".
            contact.CityProv = text("City") + QStringLiteral(", ") + text("Prov");
            contact.Postal = text("Postal");
            contact.Phone = text("Phone");
            contact.Fax = text("Fax");
        }
        qryClient.Close();
    } catch (const Failure &f) {
        // The query is closed before the message is shown; contacts read before the failure keep
        // their values.
        qryClient.Close();
        m_ui.message(QStringLiteral("Error opening item query.\r\n") + f.message());
    }
}
