#pragma once

#include <QStringList>
#include <QTextStream>

// The headless commands of outbridge-cli. Each takes the arguments after its own
// name, writes its result to out and its errors to err, and returns the exit status.
namespace cli {

int makeDemo(const QStringList &args, QTextStream &out, QTextStream &err);
int query(const QStringList &args, QTextStream &out, QTextStream &err);
int bench(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace cli
