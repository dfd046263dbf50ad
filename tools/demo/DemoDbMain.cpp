// Prepares the demo database on a private server: VELM_V2 with its four tables and the
// directory account, created through the data module, and a fictional directory when the
// directory table is empty.
//
//   velm-demo-db --server HOST:PORT --root-password-file FILE [--people N] [--config FILE]
//
// --config writes a configuration file for the programs (server, directory account and its
// scrambled password), as the configuration tool would.

#include "DbError.h"
#include "DemoDirectory.h"
#include "TAppData.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption serverOption(u"server"_s, u"host:port of the server"_s, u"server"_s);
    const QCommandLineOption passwordOption(u"root-password-file"_s,
                                            u"file holding the server's root password"_s,
                                            u"file"_s);
    const QCommandLineOption peopleOption(u"people"_s, u"people to generate"_s, u"n"_s, u"300"_s);
    const QCommandLineOption configOption(u"config"_s, u"configuration file to write"_s, u"file"_s);
    parser.addOptions({serverOption, passwordOption, peopleOption, configOption});
    parser.process(app);

    QFile pwFile(parser.value(passwordOption));
    if (!pwFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the root password file\n");
        return 2;
    }
    const QString rootPassword = QString::fromUtf8(pwFile.readAll()).trimmed();

    TAppData data(TAppData::Variant::Admin);
    data.DefaultDbPassword =
        TAppData::ReadDefaultDbPassword(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    data.DoMySQLConnect(u"root"_s, rootPassword, parser.value(serverOption));
    try {
        if (data.DefaultDbPassword.isEmpty())
            throw DbError(u"no DefaultDbPassword: the directory account cannot be made"_s);
        data.CreateVELM();
        if (data.GetMySQLQ(u"SELECT COUNT(*) FROM VELM_V2.VELM_BOOK"_s).toInt() == 0) {
            const int count = parser.value(peopleOption).toInt();
            const QList<DemoPerson> people = DemoDirectory::Generate(count);
            DemoDirectory::Store(data, people);
            // A few accounts for trying the login: user1/velm1, user2/velm2, user3/velm3.
            for (int i = 0; i < std::min(3, int(people.size())); ++i)
                data.AddUserAccount(people[i].name, people[i].tel_in, u"user%1"_s.arg(i + 1),
                                    u"velm%1"_s.arg(i + 1));
            std::printf("Stored %d fictional people and 3 accounts.\n", int(people.size()));
        }
        if (parser.isSet(configOption)) {
            QFile config(parser.value(configOption));
            if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw DbError(u"cannot write "_s + config.fileName());
            config.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            config.write("server=" + parser.value(serverOption).toUtf8() + "\r\n");
            config.write("user=VELM_V2\r\n");
            config.write("password=" + TAppData::EnDeCrypt(data.DefaultDbPassword.toUtf8()) + "\r\n");
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "velm-demo-db: %s\n", qPrintable(e.Text()));
        return 1;
    }
    return 0;
}
