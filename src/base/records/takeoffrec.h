#pragma once

#include <QString>

#include <array>

// The label texts of the Quantra installation (its location levels, contacts,
// alterations, markups and cost classes), read from its Labels key.
struct TLabelRec
{
    QString Location1;
    QString Location2;
    QString Location3;
    QString Location4;
    QString Contact1;
    QString Contact2;
    QString Contact3;
    QString Contact4;
    QString Alteration1;
    QString Alteration2;
    QString Alteration3;
    QString Alteration4;
    QString Markup1;
    QString Markup2;
    QString Material1;
    QString Material2;
    QString Labor1;
    QString Labor2;
};

// The user's recent project titles. Quantra numbers them 1 to 5 (values MRU1 ...
// MRU5), so entries are addressed by that number: MRU[1] ... MRU[5].
struct TMruList
{
    static constexpr int Count = 5;

    QString &operator[](int n) { return entries.at(static_cast<std::size_t>(n - 1)); }
    const QString &operator[](int n) const { return entries.at(static_cast<std::size_t>(n - 1)); }
    auto begin() { return entries.begin(); }
    auto end() { return entries.end(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }

    std::array<QString, Count> entries;
};

// What the program knows of the Quantra installation, its user and the open project.
// The program and each command keep one for the run, in their TakeoffState (takeoff/takeoffenv.h).
struct TTakeoffRec
{
    QString DataPath;          // Quantra's data folder, never with a trailing separator
    QString UserName;
    QString FullName;
    QString Title;
    QString Mobile;
    QString Email;
    QString SystemName;        // "QuantraSystem"
    TMruList MRU;
    QString ProjectName;       // the open project's title (LongName)
    QString ProjectPath;       // DataPath, "Projects" and the short name
    QString ProjectShortName;  // the project's folder name (ShortName)
    QString ProjectPassword;   // carried along, never checked
    bool ProjectOpen = false;
    TLabelRec Labels;
};

// Resets rec: texts and recent projects emptied, SystemName set, no project open,
// every label at its initial text.
void InitTakeoffRec(TTakeoffRec &rec);
