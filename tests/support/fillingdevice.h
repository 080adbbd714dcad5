#pragma once

#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>

// A device that behaves like a file on a disk that fills up: it takes capacity bytes (a
// write that reaches the limit is taken in part, without an error, as write(2) does), and
// every later write fails with the system's text for ENOSPC.
class FillingDevice : public QIODevice
{
public:
    explicit FillingDevice(qint64 capacity) : m_capacity(capacity) { open(QIODevice::WriteOnly); }

    QByteArray written;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 room = m_capacity - written.size();
        if (room <= 0) {
            setErrorString(QString::fromLocal8Bit(std::strerror(ENOSPC)));
            return -1;
        }
        const qint64 taken = std::min(room, length);
        written.append(data, taken);
        return taken;
    }

private:
    qint64 m_capacity;
};
