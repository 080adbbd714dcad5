#pragma once

#include <QString>

// The help documents of the Help menu ("mv_UserGuide.pdf", "mv_xmlRef.pdf").
//
// A portable copy keeps them beside the executable (appPath); an installed program finds
// them in the package's data folder, share/outbridge beside the bin folder of the
// executable (programFolder, the running executable's folder when empty). Returns the path
// of the document found first, or an empty text when neither folder holds it.
QString HelpDocumentPath(const QString &appPath, const QString &document, const QString &programFolder = QString());

// The installed program's data folder: <programFolder>/../share/outbridge.
QString InstalledDataFolder(const QString &programFolder = QString());
