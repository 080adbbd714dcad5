#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>

// One of the open project's contacts: the project's LINK_CONTACTn and its Client row.
struct TContactRec
{
    qint32 Link = 0;       // -1 when the project links no contact
    QString Name;
    QString MainContact;
    QString Address;
    QString CityProv;      // City, ", " and Prov
    QString Postal;
    QString Phone;
    QString Fax;
};

// The project's four contacts. The project table numbers them 1 to 4 (LINK_CONTACT1 ...
// LINK_CONTACT4) and the ContactType setting uses the same numbers, so entries are
// addressed by that number: Contacts[1] ... Contacts[4].
struct TContactList
{
    static constexpr int Count = 4;

    TContactRec &operator[](int n) { return entries.at(static_cast<std::size_t>(n - 1)); }
    const TContactRec &operator[](int n) const { return entries.at(static_cast<std::size_t>(n - 1)); }
    auto begin() { return entries.begin(); }
    auto end() { return entries.end(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }

    std::array<TContactRec, Count> entries;
};

// The open project's header (the first row of Project.db) with its contacts. Overwritten
// field by field at each project open; empty or zero before the first one.
struct TProjRec
{
    QString Estimator;
    QString TableVer;
    QDateTime ClosingDate;
    QDateTime ClosingTime;
    QDateTime PlanDate;
    QDateTime ProjectedStart;
    qint32 ProjectedDuration = 0;
    TContactList Contacts;
    double CostMaterial = 0;
    double CostLabor = 0;
    double CostMaterial2 = 0;
    double CostLabor2 = 0;
    double QtyLabor = 0;
    double QtyLabor2 = 0;
    double CostBuy = 0;
    double CostAllow = 0;
    double CostGC = 0;
    double Tax1 = 0;
    double Tax2 = 0;
    qint32 MuMaterial = 0;
    qint32 MuMaterial2 = 0;
    qint32 MuLabor = 0;
    qint32 MuLabor2 = 0;
    qint32 MuBuyout = 0;
    qint32 MuProfit = 0;
};
