#pragma once

#include <QString>

namespace cli {

// Decodes every field of every record of one Paradox table with pxlib, returning
// the record count and adding the values to checksum; throws Failure. The decoder
// lives in outbridge-cli alone (pxlib serves only as a second reader to compare
// with), and stays null when the tool is built without pxlib.
using PxlibDecoder = qint64 (*)(const QString &dbFile, double &checksum);
extern PxlibDecoder pxlibDecoder;

} // namespace cli
