#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class QWidget;

// One running client per user. The first instance listens on a per-user local socket; a later
// start connects to it, asks it to come to the front and ends. On Linux both ends make sure
// that the other runs as the same user: another user's program is neither served nor told
// anything.
//
//     SingleInstance instance;
//     if (!instance.Claim())
//         return 0; // the running one was asked to come forward
//     QObject::connect(&instance, &SingleInstance::ActivationRequested, &window,
//                      [&] { SingleInstance::BringToFront(&window); });
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // The current user's key: on Linux a socket in the session's runtime folder, else in a
    // folder of the user's own in the temporary folder (made when missing); empty when another
    // user holds that folder's name, and the program then runs unguarded. On Windows a pipe
    // name that carries the user's identity, open to that user alone.
    static QString DefaultKey();

    explicit SingleInstance(const QString& key = DefaultKey(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The ordinary start: true when this is the first instance (it now listens); false when
    // another instance runs, which has been asked to come to the front. A socket left behind by
    // a crashed instance is removed and taken over. When no socket can be made at all the
    // program runs unguarded (true): a lock must never keep the user out.
    bool Claim();
    // Only asks a running instance to come to the front; true when one took the request.
    bool NotifyRunning();
    // Asks a running instance to come to the front and call number (a "tel:" or "callto:"
    // link's number); true when one took the request.
    bool NotifyRunning(const QString& number);
    bool IsListening() const { return m_server.isListening(); }
    const QString& Key() const { return m_key; }

    // What a raised instance does with its window: restored when minimised, shown, brought
    // forward and activated; an open modal dialog comes in front of it.
    static void BringToFront(QWidget* window);

signals:
    // A later start asked this instance to come to the front.
    void ActivationRequested();
    // A later start handed over a number to call (after ActivationRequested).
    void CallRequested(const QString& number);

private:
    void ServerNewConnection();
    bool Listen();
    bool Send(const QByteArray& request);

    QString m_key;
    QLocalServer m_server;
    // Windows: the session's named mutex that is the claim itself (a HANDLE).
    void* m_claim = nullptr;
};
