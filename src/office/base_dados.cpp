#include "office/base_dados.h"

#include <cmath>

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/texto.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace arquedoc {

namespace {

using Json = nlohmann::ordered_json;

// Registers are small; anything near this is not one of ours.
constexpr qint64 LIMITE_REGISTRO = 512LL * 1024 * 1024;

enum class Estado { Ausente, Integro, Danificado, Ilegivel };

struct Leitura {
    Estado estado = Estado::Ausente;
    Json valor;
    QByteArray bytes;
    QString motivo;
};

Leitura ler_registro(const QString& caminho) {
    Leitura r;
    const QFileInfo info(caminho);
    if (!info.exists() && !info.isSymLink()) return r;
    r.estado = Estado::Ilegivel;
    if (info.isDir()) {
        r.motivo = QStringLiteral("no lugar do arquivo há uma pasta");
        return r;
    }
    if (info.size() > LIMITE_REGISTRO) {
        r.motivo = QStringLiteral("o arquivo é grande demais");
        return r;
    }
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) {
        r.motivo = f.errorString();
        return r;
    }
    r.bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        r.motivo = f.errorString();
        return r;
    }
    r.estado = Estado::Danificado;
    if (!utf8_valido(r.bytes)) {
        r.motivo = QStringLiteral("o conteúdo não está em UTF-8");
        return r;
    }
    try {
        r.valor = Json::parse(r.bytes.constData(), r.bytes.constData() + r.bytes.size(), nullptr, false);
    } catch (const std::exception&) {
        r.valor = Json(Json::value_t::discarded);
    }
    if (r.valor.is_discarded()) {
        r.motivo = r.bytes.trimmed().isEmpty() ? QStringLiteral("o arquivo está vazio")
                                               : QStringLiteral("o conteúdo não é JSON válido");
        r.valor = Json();
        return r;
    }
    r.estado = Estado::Integro;
    return r;
}

// Content times (and mode) of one file given to another.
void copiar_tempos(const QString& origem, const QString& destino) {
    struct stat st{};
    if (::stat(QFile::encodeName(origem).constData(), &st) != 0) return;
    const timespec tempos[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(destino).constData(), tempos, 0);
    ::chmod(QFile::encodeName(destino).constData(), st.st_mode & 07777);
}

// A dated copy of a damaged register beside it; an identical earlier copy is reused
// so that opening the same damaged file again does not pile up copies.
QString guardar_copia_danificada(const QString& caminho, const QByteArray& bytes) {
    const QFileInfo info(caminho);
    const QDir pasta = info.dir();
    const QString prefixo = info.fileName() + QStringLiteral(".danificado-");
    for (const QString& n : pasta.entryList({prefixo + QChar('*')}, QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile f(pasta.filePath(n));
        if (f.size() == bytes.size() && f.open(QIODevice::ReadOnly) && f.readAll() == bytes) return pasta.filePath(n);
    }
    const QString base = caminho + QStringLiteral(".danificado-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString destino = base;
    for (int n = 2; QFileInfo::exists(destino); ++n) destino = base + QStringLiteral("-%1").arg(n);
    gravar_arquivo(destino, bytes);
    copiar_tempos(caminho, destino);
    return destino;
}

QString como_recuperar(const QString& caminho) {
    const QString anterior = caminho + QStringLiteral(".anterior");
    const Leitura a = ler_registro(anterior);
    if (a.estado == Estado::Integro) {
        const QDateTime quando = QFileInfo(anterior).lastModified();
        return QStringLiteral("A versão anterior, de %1, está íntegra em %2 e pode ser restaurada no lugar de %3.")
            .arg(formatar_data_hora(quando), anterior, caminho);
    }
    return QStringLiteral("Não há versão anterior íntegra: corrija o arquivo %1 ou remova-o para começar um cadastro vazio.")
        .arg(caminho);
}

[[noreturn]] void recusar(const QString& nome, const QString& caminho, const Leitura& l, const QString& acao) {
    QString msg;
    if (l.estado == Estado::Danificado) {
        msg = QStringLiteral("O cadastro %1 está danificado e %2 para não perder dados. ").arg(nome, acao);
        try {
            msg += QStringLiteral("Uma cópia foi guardada em %1. ").arg(guardar_copia_danificada(caminho, l.bytes));
        } catch (const Erro& e) {
            msg += QStringLiteral("Não foi possível guardar uma cópia dele (%1). ").arg(e.mensagem());
        }
        msg += QStringLiteral("Problema encontrado: %1. ").arg(l.motivo);
    } else {
        msg = QStringLiteral("O cadastro %1 não pôde ser lido (%2) e %3 para não perder dados. ").arg(nome, l.motivo, acao);
    }
    throw Erro(msg + como_recuperar(caminho));
}

// A register edited by hand into another kind of value (an object where the list of
// records was) is as unusable as a damaged one: treating it as empty would let the
// next write replace it.
QString forma_errada(const Json& esperado, const Json& lido) {
    if (esperado.is_array() && !lido.is_array()) return QStringLiteral("o conteúdo não é uma lista de registros");
    if (esperado.is_object() && !lido.is_object()) return QStringLiteral("o conteúdo não tem a forma deste cadastro");
    return {};
}

}  // namespace

QString pasta_de_dados() {
    const QString pasta = QDir(pasta_documentos()).filePath(QStringLiteral("ARQUEDOC/Dados"));
    if (!QDir().mkpath(pasta)) throw Erro(QStringLiteral("Não consegui criar a pasta de dados %1.").arg(pasta));
    return pasta;
}

QString caminho_da_base(const QString& nome) {
    if (nome.isEmpty() || nome == QStringLiteral(".") || nome == QStringLiteral("..") || nome.contains(QChar('/')) ||
        nome.contains(QChar('\\')) || nome.contains(QChar(0)))
        throw Erro(QStringLiteral("Nome de cadastro inválido: \"%1\".").arg(nome));
    return QDir(pasta_de_dados()).filePath(nome + QStringLiteral(".json"));
}

Json carregar_base(const QString& nome, const Json& padrao) {
    const QString caminho = caminho_da_base(nome);
    Leitura l = ler_registro(caminho);
    switch (l.estado) {
    case Estado::Ausente: return padrao;
    case Estado::Integro:
        l.motivo = forma_errada(padrao, l.valor);
        if (l.motivo.isEmpty()) return std::move(l.valor);
        l.estado = Estado::Danificado;
        break;
    case Estado::Danificado:
    case Estado::Ilegivel: break;
    }
    recusar(nome, caminho, l, QStringLiteral("não foi aberto"));
}

QByteArray serializar_base(const Json& dados) {
    return QByteArray::fromStdString(dados.dump(1, ' ', false, Json::error_handler_t::replace));
}

QString gravar_base(const QString& nome, const Json& dados) {
    const QString caminho = caminho_da_base(nome);
    const QByteArray bytes = serializar_base(dados);
    // Partial files of writes a killed program never finished would pile up.
    remover_parciais_abandonados(caminho);
    remover_parciais_abandonados(caminho + QStringLiteral(".anterior"));
    Leitura atual = ler_registro(caminho);
    if (atual.estado == Estado::Integro) {
        atual.motivo = forma_errada(dados, atual.valor);
        if (!atual.motivo.isEmpty()) atual.estado = Estado::Danificado;
    }
    if (atual.estado == Estado::Danificado || atual.estado == Estado::Ilegivel)
        recusar(nome, caminho, atual, QStringLiteral("não foi gravado por cima"));
    if (atual.estado == Estado::Integro) {
        // The backup is a convenience: failing to make it does not stop the write.
        const QString anterior = caminho + QStringLiteral(".anterior");
        try {
            gravar_arquivo(anterior, atual.bytes);
            copiar_tempos(caminho, anterior);
        } catch (const Erro&) {
        }
    }
    gravar_arquivo(caminho, bytes);
    return caminho;
}

QString restaurar_base_anterior(const QString& nome) {
    const QString caminho = caminho_da_base(nome);
    const QString anterior = caminho + QStringLiteral(".anterior");
    const Leitura a = ler_registro(anterior);
    if (a.estado != Estado::Integro)
        throw Erro(QStringLiteral("Não há versão anterior íntegra do cadastro %1 para restaurar.").arg(nome));
    const Leitura atual = ler_registro(caminho);
    if (atual.estado == Estado::Integro)
        throw Erro(QStringLiteral("O cadastro %1 está íntegro; não há o que restaurar.").arg(nome));
    if (atual.estado == Estado::Danificado) guardar_copia_danificada(caminho, atual.bytes);
    gravar_arquivo(caminho, a.bytes);
    copiar_tempos(anterior, caminho);
    return caminho;
}

QString texto_do_registro(const nlohmann::ordered_json& o, const char* campo) {
    if (!o.is_object()) return {};
    const auto it = o.find(campo);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

double numero_do_registro(const nlohmann::ordered_json& o, const char* campo) {
    if (!o.is_object()) return 0;
    const auto it = o.find(campo);
    if (it == o.end() || !it->is_number()) return 0;
    const double v = it->get<double>();
    return std::isfinite(v) ? v : 0;
}

}  // namespace arquedoc
