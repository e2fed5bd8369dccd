/*
 * Answers questions about the machine, the user and the resources at hand from Qt, os-release, the
 * password database and the scheduler. The functions are independent and keep no state. When a
 * source gives nothing they return a fallback value instead of reporting an error.
 */
#include "comum/sistema.h"

#include <QFile>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

#include <pwd.h>
#include <sched.h>
#include <unistd.h>

namespace arquedoc {

QString nome_do_computador() {
    const QString n = QSysInfo::machineHostName();
    return n.isEmpty() ? QStringLiteral("desconhecida") : n;
}

QString nome_do_sistema() {
    // NAME and VERSION_ID of os-release: "Debian GNU/Linux 12".
    QFile f(QStringLiteral("/etc/os-release"));
    QString nome, versao;
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& linha : f.readAll().split('\n')) {
            auto valor = [&](const char* chave) -> QString {
                // The '=' is part of the key, so a longer key with the same beginning does not
                // match.
                const QByteArray k = QByteArray(chave) + '=';
                if (!linha.startsWith(k)) return {};
                QString v = QString::fromUtf8(linha.mid(k.size())).trimmed();
                // Drops the first and last characters of a quoted value: "12" in quotes becomes
                // 12.
                if (v.size() >= 2 && (v.startsWith('"') || v.startsWith('\''))) v = v.mid(1, v.size() - 2);
                return v;
            };
            if (auto v = valor("NAME"); !v.isEmpty()) nome = v;
            if (auto v = valor("VERSION_ID"); !v.isEmpty()) versao = v;
        }
    }
    // The version is replaced along with the name, so the two come from the same source.
    if (nome.isEmpty()) {
        nome = QSysInfo::kernelType();
        nome[0] = nome[0].toUpper();
        versao = QSysInfo::kernelVersion();
    }
    return versao.isEmpty() ? nome : nome + QChar(' ') + versao;
}

QString usuario_do_sistema() {
    // getlogin() is empty without a terminal; the password database is not.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QByteArray env = qgetenv("USER");
    return env.isEmpty() ? QStringLiteral("usuario") : QString::fromLocal8Bit(env);
}

// Counts what this user may write, in units of 1024³ bytes. An invalid volume also gives 0.
double espaco_livre_gb(const QString& pasta) {
    const QStorageInfo s(pasta);
    if (!s.isValid()) return 0;
    return double(s.bytesAvailable()) / (1024.0 * 1024.0 * 1024.0);
}

// Honours the affinity mask: a process pinned to 2 of 8 cores gets 2.
int nucleos() {
    cpu_set_t conjunto;
    if (sched_getaffinity(0, sizeof conjunto, &conjunto) == 0) {
        const int n = CPU_COUNT(&conjunto);
        if (n > 0) return n;
    }
    return std::max(1, QThread::idealThreadCount());
}

}  // namespace arquedoc
