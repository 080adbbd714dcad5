#include "base/failure.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "db/query.h"
#include "db/session.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>

// This test program's own allocator: armed, it refuses every C++ allocation of at least
// the given size, as a machine that runs out of memory would. SQLite and Qt's containers
// allocate with malloc and are not touched; the engine's own lookups use new.
namespace {
std::atomic<std::size_t> refuseFrom{0};
}

void *operator new(std::size_t size)
{
    const std::size_t limit = refuseFrom.load();
    if (limit != 0 && size >= limit)
        throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

class TstVtabFaults : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void failureInCallbackBecomesSqlError();

private:
    db::Session m_session;
};

void TstVtabFaults::cleanup()
{
    refuseFrom = 0;
    m_session.Close();
}

// An exception inside a virtual-table callback must not unwind through SQLite's C frames
// (that ends the program): the statement fails with SQLite's own error instead.
void TstVtabFaults::failureInCallbackBecomesSqlError()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        paradox::TableWriter writer(dir.path(), QStringLiteral("big"),
                                    {paradox::FieldDef{QStringLiteral("N"), paradox::FieldType::Long, 0}}, 0);
        for (int i = 0; i < 200000; ++i)
            writer.append({i % 1000 + 1});
        writer.close();
    }
    {
        // Loaded before the fault is armed: only the statement's own work meets it.
        db::Query load(m_session);
        load.setDatabaseName(dir.path());
        load.SQL() = QStringList{QStringLiteral("SELECT N FROM big")};
        load.Open();
        QCOMPARE(load.RecordCount(), 200000);
        load.Close();
    }

    db::Query query(m_session);
    query.setDatabaseName(dir.path());
    // A search by a column that has no lookup yet: the first step makes one (200000
    // positions of 4 bytes, well above the armed size) inside the filter callback.
    query.SQL() = QStringList{QStringLiteral("SELECT N FROM big WHERE N = 5")};
    QString message;
    refuseFrom = 1 << 18;
    try {
        query.Open();
        query.First();
        query.RecordCount();
    } catch (const Failure &failure) {
        message = failure.message();
    }
    refuseFrom = 0;
    QVERIFY2(message.contains(QStringLiteral("out of memory")), qPrintable(message));

    // Nothing is left broken: the same statement runs once memory is there again.
    query.Close();
    query.Open();
    QCOMPARE(query.RecordCount(), 200);
}

QTEST_GUILESS_MAIN(TstVtabFaults)
#include "tst_vtabfaults.moc"
