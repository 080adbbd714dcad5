#pragma once

#include <QString>

namespace cli {

// Decodes every field of every record of one Paradox table with pxlib, returning
// the record count and adding the values to checksum; throws Failure. The decoder
// lives in the bench alone (pxlib serves only as a second reader to compare with).
using PxlibDecoder = qint64 (*)(const QString &dbFile, double &checksum);
// The decoder, or null when the tool is built without pxlib.
PxlibDecoder pxlibDecoder();

} // namespace cli
