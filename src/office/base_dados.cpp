#include "office/base_dados.h"

#include <cerrno>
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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#include <string>
#include <unordered_map>
#include <vector>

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

// Builds an insertion-ordered document from the parser's events. The library's own
// builder looks every key up in the ordered map (a linear search, quadratic on a
// register object of thousands of keys) and grows the map by copying its members;
// here an object's members are gathered apart, a repeated key (found through a hash
// index on big objects) replaces the earlier value in place as the library's builder
// does, and the members move into the map once, at the object's end.
class MontadorJson {
public:
    explicit MontadorJson(Json& raiz) : raiz_(raiz) {}

    bool null() { return colocar(Json(nullptr)); }
    bool boolean(bool v) { return colocar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return colocar(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return colocar(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return colocar(Json(v)); }
    bool string(std::string& v) { return colocar(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return colocar(Json::binary(std::move(v))); }
    bool start_object(std::size_t) {
        Json* j = lugar();
        *j = Json::object();
        pilha_.emplace_back();
        pilha_.back().valor = j;
        return true;
    }
    bool key(std::string& k) {
        Nivel& n = pilha_.back();
        auto& m = n.membros;
        n.proximo = m.size();
        constexpr std::size_t PEQUENO = 16;
        const std::size_t h = m.size() >= PEQUENO ? std::hash<std::string>{}(k) : 0;
        if (m.size() < PEQUENO) {
            for (std::size_t i = 0; i < m.size(); ++i)
                if (m[i].first == k) n.proximo = i;
        } else {
            if (n.indice.empty())
                for (std::size_t i = 0; i < m.size(); ++i) n.indice.emplace(std::hash<std::string>{}(m[i].first), i);
            const auto [de, ate] = n.indice.equal_range(h);
            for (auto it = de; it != ate; ++it)
                if (m[it->second].first == k) n.proximo = it->second;
        }
        if (n.proximo == m.size()) {
            if (m.size() >= PEQUENO) n.indice.emplace(h, m.size());
            m.emplace_back(std::move(k), nullptr);
        }
        return true;
    }
    bool end_object() {
        Nivel& n = pilha_.back();
        auto& obj = static_cast<Json::object_t::Container&>(*n.valor->get_ptr<Json::object_t*>());
        obj.reserve(n.membros.size());
        for (auto& [k, v] : n.membros) obj.emplace_back(std::move(k), std::move(v));
        pilha_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        Json* j = lugar();
        *j = Json::array();
        pilha_.emplace_back();
        pilha_.back().valor = j;
        return true;
    }
    bool end_array() {
        pilha_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Nivel {
        Json* valor = nullptr;
        std::vector<std::pair<std::string, Json>> membros;  // an object's, until its end
        std::size_t proximo = 0;                            // the member the next value goes to
        std::unordered_multimap<std::size_t, std::size_t> indice;
    };

    // Where the next value goes. What the stack points into does not move while a
    // child is built: only the innermost level grows.
    Json* lugar() {
        if (pilha_.empty()) return &raiz_;
        Nivel& n = pilha_.back();
        if (n.valor->is_array()) {
            auto& arr = *n.valor->get_ptr<Json::array_t*>();
            arr.emplace_back();
            return &arr.back();
        }
        return &n.membros[n.proximo].second;
    }
    bool colocar(Json&& v) {
        *lugar() = std::move(v);
        return true;
    }

    Json& raiz_;
    std::vector<Nivel> pilha_;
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
        Json valor;
        MontadorJson montador(valor);
        if (Json::sax_parse(r.bytes.constData(), r.bytes.constData() + r.bytes.size(), &montador)) r.valor = std::move(valor);
        else r.valor = Json(Json::value_t::discarded);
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

namespace {

// The current register as gravar_base must know it. `lida` is a sound reading made
// under the register's lock: when the file still holds exactly those bytes it is not
// parsed a second time (a large register costs its parse on every change).
Leitura estado_atual(const QString& caminho, const Leitura* lida) {
    if (lida && lida->estado == Estado::Integro) {
        QFile f(caminho);
        if (f.open(QIODevice::ReadOnly) && f.size() == lida->bytes.size()) {
            QByteArray bytes = f.readAll();
            if (f.error() == QFileDevice::NoError && bytes == lida->bytes) {
                Leitura r;
                r.estado = Estado::Integro;
                r.bytes = std::move(bytes);
                return r;
            }
        }
    }
    return ler_registro(caminho);
}

QString gravar(const QString& nome, const QString& caminho, const Json& dados, const Leitura* lida) {
    const QByteArray bytes = serializar_base(dados);
    // Partial files of writes a killed program never finished would pile up.
    remover_parciais_abandonados(caminho);
    remover_parciais_abandonados(caminho + QStringLiteral(".anterior"));
    Leitura atual = estado_atual(caminho, lida);
    // A reading made under the lock was already checked for its kind (alterar_base).
    const bool conferida = lida && lida->estado == Estado::Integro && atual.bytes == lida->bytes;
    if (atual.estado == Estado::Integro && !conferida) {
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

}  // namespace

QString gravar_base(const QString& nome, const Json& dados) {
    return gravar(nome, caminho_da_base(nome), dados, nullptr);
}

namespace {

std::mutex& trava_em_processo(const QString& nome) {
    static std::mutex guarda;
    static std::map<QString, std::unique_ptr<std::mutex>> travas;
    std::lock_guard<std::mutex> g(guarda);
    auto& t = travas[nome];
    if (!t) t = std::make_unique<std::mutex>();
    return *t;
}

// An exclusive lock on "<register>.trava", which the system releases when the program
// ends however it ends; another instance waits for it.
class TravaDeArquivo {
public:
    explicit TravaDeArquivo(const QString& caminho) {
        fd_ = ::open(QFile::encodeName(caminho).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;  // a read-only folder fails later, on the write, with its own message
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~TravaDeArquivo() {
        if (fd_ >= 0) ::close(fd_);
    }
    TravaDeArquivo(const TravaDeArquivo&) = delete;
    TravaDeArquivo& operator=(const TravaDeArquivo&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

QString alterar_base(const QString& nome, const Json& padrao, const std::function<void(Json&)>& alterar) {
    const QString caminho = caminho_da_base(nome);
    std::lock_guard<std::mutex> g(trava_em_processo(nome));
    TravaDeArquivo trava(caminho + QStringLiteral(".trava"));
    Leitura l = ler_registro(caminho);
    Json dados;
    switch (l.estado) {
    case Estado::Ausente: dados = padrao; break;
    case Estado::Integro:
        l.motivo = forma_errada(padrao, l.valor);
        if (!l.motivo.isEmpty()) {
            l.estado = Estado::Danificado;
            recusar(nome, caminho, l, QStringLiteral("não foi aberto"));
        }
        dados = std::move(l.valor);
        break;
    case Estado::Danificado:
    case Estado::Ilegivel: recusar(nome, caminho, l, QStringLiteral("não foi aberto"));
    }
    alterar(dados);
    return gravar(nome, caminho, dados, &l);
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
