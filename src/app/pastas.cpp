#include "app/pastas.h"

#include "app/catalogo.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/texto.h"
#include "markdown/conversao.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <memory>
#include <poppler-document.h>
#include <poppler-page.h>
#include <sys/stat.h>
#include <zip.h>

namespace arquedoc {

namespace {

// What is left of the limits while one origin is being read, nested archives included.
struct Orcamento {
    LimitesCompactado limites;
    std::int64_t bytes = 0;
    std::int64_t entradas = 0;
};

[[noreturn]] void limite_excedido(const QString& nome, const QString& motivo) {
    throw Erro(QStringLiteral("Parei de ler %1: %2. O compactado pode estar danificado ou ter sido montado para "
                              "encher o disco; extraia-o com cuidado e aponte a pasta.")
                   .arg(nome, motivo));
}

// Entry names as stored, made safe: UTF-8 when valid, else the DOS code page a
// Brazilian Windows writes (CP850).
QString nome_da_entrada(zip_t* z, zip_uint64_t i) {
    const char* bruto = zip_get_name(z, i, ZIP_FL_ENC_RAW);
    if (!bruto) return {};
    const QByteArray b(bruto);
    if (utf8_valido(b)) return QString::fromUtf8(b);
    QStringDecoder dos("IBM850");
    if (dos.isValid()) return dos.decode(b);
    const char* guess = zip_get_name(z, i, 0);
    return guess ? QString::fromUtf8(guess) : QString::fromLatin1(b);
}

// Drive letters, leading separators, backslashes, "." and ".." never take a name
// out of the folder it is extracted into.
QString caminho_seguro(QString nome) {
    nome.replace(QChar('\\'), QChar('/'));
    QStringList partes;
    const QStringList brutas = nome.split(QChar('/'), Qt::SkipEmptyParts);
    for (qsizetype k = 0; k < brutas.size(); ++k) {
        QString p = brutas.at(k);
        if (k == 0 && p.size() >= 2 && p.at(1) == QChar(':') && p.at(0).isLetter()) p = p.mid(2);
        if (p.isEmpty() || p == u"." || p == u"..") continue;
        p.remove(QChar(0));
        partes << nfc(p);
    }
    return partes.join(QChar('/'));
}

bool eh_link_simbolico(zip_t* z, zip_uint64_t i) {
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(z, i, 0, &sistema, &atributos) != 0) return false;
    return sistema == ZIP_OPSYS_UNIX && ((atributos >> 16) & S_IFMT) == S_IFLNK;
}

struct Zip {
    zip_t* z = nullptr;
    ~Zip() {
        if (z) zip_discard(z);
    }
};

PastaAberta extrair_zip(const QString& caminho, const Progresso& progresso, Orcamento& orc) {
    const QString pasta = nova_pasta_temporaria();
    avisar(progresso, QStringLiteral("Abrindo o compactado..."));
    int codigo = 0;
    Zip zip;
    zip.z = zip_open(QFile::encodeName(caminho).constData(), ZIP_RDONLY, &codigo);
    if (!zip.z) {
        if (codigo == ZIP_ER_NOZIP || codigo == ZIP_ER_INCONS || codigo == ZIP_ER_CRC)
            throw Erro(QStringLiteral("O arquivo não é um zip válido ou está corrompido."));
        zip_error_t e;
        zip_error_init_with_code(&e, codigo);
        const QString msg = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        throw Erro(msg);
    }
    const zip_int64_t n = zip_get_num_entries(zip.z, 0);
    struct Item {
        zip_uint64_t indice;
        QString relativo;
    };
    std::vector<Item> itens;
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString nome = nome_da_entrada(zip.z, zip_uint64_t(i));
        if (nome.isEmpty() || nome.endsWith(QChar('/')) || nome.endsWith(QChar('\\'))) continue;
        if (eh_link_simbolico(zip.z, zip_uint64_t(i))) continue;
        const QString rel = caminho_seguro(nome);
        if (rel.isEmpty()) continue;
        itens.push_back({zip_uint64_t(i), rel});
    }
    const QString nome_zip = nome_base(caminho);
    const QDir destino(pasta);
    int extraidos = 0;
    std::vector<char> buffer(1 << 16);
    for (std::size_t k = 0; k < itens.size(); ++k) {
        const std::size_t numero = k + 1;
        if (numero % 25 == 0) avisar(progresso, QStringLiteral("Lendo %1 de %2 arquivos...").arg(numero).arg(itens.size()));
        if (++orc.entradas > orc.limites.entradas)
            limite_excedido(nome_zip, QStringLiteral("mais de %1 arquivos").arg(orc.limites.entradas));
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.z, itens[k].indice, 0, &st) != 0)
            throw Erro(QStringLiteral("O arquivo não é um zip válido ou está corrompido."));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw Erro(QStringLiteral("Este zip está protegido por senha. Abra-o antes e aponte a pasta."));
        zip_file_t* f = zip_fopen_index(zip.z, itens[k].indice, 0);
        if (!f) {
            const int e = zip_error_code_zip(zip_get_error(zip.z));
            if (e == ZIP_ER_NOPASSWD || e == ZIP_ER_WRONGPASSWD)
                throw Erro(QStringLiteral("Este zip está protegido por senha. Abra-o antes e aponte a pasta."));
            if (e == ZIP_ER_COMPNOTSUPP || e == ZIP_ER_ENCRNOTSUPP)
                throw Erro(QString::fromUtf8(zip_strerror(zip.z)));
            throw Erro(QStringLiteral("O arquivo não é um zip válido ou está corrompido."));
        }
        const QString alvo = destino.filePath(itens[k].relativo);
        QDir().mkpath(QFileInfo(alvo).absolutePath());
        // A name already taken (two entries that only differ in unsafe parts) keeps both.
        QFile saida(nome_livre(alvo));
        if (!saida.open(QIODevice::WriteOnly)) {
            zip_fclose(f);
            throw Erro(saida.errorString());
        }
        std::int64_t escritos = 0;
        const std::int64_t comprimido = (st.valid & ZIP_STAT_COMP_SIZE) ? std::int64_t(st.comp_size) : 0;
        for (;;) {
            const zip_int64_t lidos = zip_fread(f, buffer.data(), buffer.size());
            if (lidos < 0) {
                zip_fclose(f);
                throw Erro(QStringLiteral("O arquivo não é um zip válido ou está corrompido."));
            }
            if (lidos == 0) break;
            escritos += lidos;
            orc.bytes += lidos;
            if (orc.bytes > orc.limites.bytes) {
                zip_fclose(f);
                limite_excedido(nome_zip, QStringLiteral("o conteúdo passa de %1 MB").arg(orc.limites.bytes / 1048576));
            }
            if (escritos > (1 << 24) && comprimido > 0 && double(escritos) / double(comprimido) > orc.limites.razao) {
                zip_fclose(f);
                limite_excedido(nome_zip, QStringLiteral("%1 se expande de forma anormal").arg(itens[k].relativo));
            }
            if (saida.write(buffer.data(), lidos) != lidos) {
                zip_fclose(f);
                throw Erro(saida.errorString());
            }
        }
        zip_fclose(f);
        saida.close();
        ++extraidos;
    }
    PastaAberta r;
    r.pasta = pasta;
    r.extraido = true;
    r.arquivos = extraidos;
    r.temporario = true;
    return r;
}

PastaAberta abrir(const QString& caminho, const Progresso& progresso, Orcamento& orc) {
    const QFileInfo info(caminho);
    if (info.isDir()) {
        PastaAberta r;
        r.pasta = caminho;
        return r;
    }
    if (!eh_compactado(caminho)) throw Erro(QStringLiteral("Escolha uma pasta ou um arquivo .zip."));
    if (!tem_extensao(caminho, QStringLiteral(".zip")))
        throw Erro(QStringLiteral("Só consigo abrir arquivos .zip.\n\nPara .rar ou .7z, extraia antes com o programa que você usa e aponte a pasta resultante."));
    return extrair_zip(caminho, progresso, orc);
}

struct Achado {
    QString ordem;    // the path as the user would see it: archives as folders
    QString caminho;  // where it really is
};

void varrer(const QString& pasta, const QString& prefixo, const QStringList& exts, bool subpastas, bool compactados,
            const Progresso& progresso, Orcamento& orc, int profundidade, std::vector<Achado>& achados, int& zips) {
    QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    subpastas ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    std::vector<QString> candidatos;
    while (it.hasNext()) candidatos.push_back(it.next());
    std::sort(candidatos.begin(), candidatos.end());
    const QDir base(pasta);
    for (const QString& c : candidatos) {
        const QString minusculo = c.toLower();
        const QString ordem = prefixo + base.relativeFilePath(c);
        bool casou = false;
        for (const QString& e : exts)
            if (minusculo.endsWith(e)) casou = true;
        if (casou) {
            achados.push_back({ordem, c});
            continue;
        }
        if (!compactados || !minusculo.endsWith(QStringLiteral(".zip"))) continue;
        if (profundidade >= orc.limites.profundidade)
            limite_excedido(nome_base(c), QStringLiteral("há compactados dentro de compactados além de %1 níveis").arg(orc.limites.profundidade));
        avisar(progresso, QStringLiteral("Lendo dentro de %1...").arg(nome_base(c)));
        try {
            const PastaAberta aberta = extrair_zip(c, {}, orc);
            ++zips;
            varrer(aberta.pasta, ordem + QChar('/'), exts, true, compactados, progresso, orc, profundidade + 1, achados, zips);
        } catch (const Erro& e) {
            // An inner archive that cannot be read is skipped; a limit stops everything.
            if (e.mensagem().startsWith(QStringLiteral("Parei de ler"))) throw;
        }
    }
}

}  // namespace

bool eh_compactado(const QString& caminho) {
    const QFileInfo info(caminho);
    if (!info.isFile()) return false;
    return tem_extensao(caminho, QStringLiteral(".zip")) || tem_extensao(caminho, QStringLiteral(".7z")) ||
           tem_extensao(caminho, QStringLiteral(".rar"));
}

PastaAberta abrir_como_pasta(const QString& caminho, const Progresso& progresso, const LimitesCompactado& limites) {
    Orcamento orc{limites};
    return abrir(caminho, progresso, orc);
}

Colecao coletar_arquivos(const QString& origem, const QStringList& extensoes, bool subpastas, bool compactados,
                         const Progresso& progresso, const LimitesCompactado& limites) {
    QStringList exts;
    for (const QString& e : extensoes) exts << e.toLower();
    Orcamento orc{limites};
    Colecao r;
    QString pasta = origem;
    QString prefixo;
    int profundidade = 0;
    if (!QFileInfo(origem).isDir()) {
        if (!eh_compactado(origem)) throw Erro(QStringLiteral("Escolha uma pasta ou um arquivo .zip."));
        pasta = abrir(origem, progresso, orc).pasta;
        prefixo = nome_base(origem) + QChar('/');
        r.zips = 1;
        profundidade = 1;
    }
    std::vector<Achado> achados;
    varrer(pasta, prefixo, exts, subpastas, compactados, progresso, orc, profundidade, achados, r.zips);
    // Order by the path as the user sees it, so the random names of temporary folders
    // never change the order between two runs.
    std::stable_sort(achados.begin(), achados.end(), [](const Achado& a, const Achado& b) {
        return QString::compare(a.ordem, b.ordem, Qt::CaseSensitive) < 0;
    });
    for (const Achado& a : achados) r.arquivos << a.caminho;
    return r;
}

QStringList _texto_por_pagina(const QString& caminho) {
    if (tem_extensao(caminho, QStringLiteral(".pdf"))) {
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(QFile::encodeName(caminho).toStdString()));
        if (!doc || doc->is_locked()) return {};
        QStringList paginas;
        for (int i = 0; i < doc->pages(); ++i) {
            std::unique_ptr<poppler::page> p(doc->create_page(i));
            if (!p) {
                paginas << QString();
                continue;
            }
            const poppler::byte_array b = p->text().to_utf8();
            paginas << QString::fromUtf8(b.data(), qsizetype(b.size()));
        }
        return paginas;
    }
    if (tem_extensao(caminho, QStringLiteral(".md")) || tem_extensao(caminho, QStringLiteral(".markdown")) ||
        tem_extensao(caminho, QStringLiteral(".txt"))) {
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return {decodificar_utf8(f.readAll())};
    }
    try {
        return {converter_arquivo(caminho)};
    } catch (const std::exception&) {
        return {};
    }
}

UsoPasta _usar_pasta(const QString& chave, const QString& pasta, const QString& origem_visivel,
                     const QString& observacao, const Progresso& progresso) {
    UsoPasta r;
    const EntradaCatalogo* entrada = entrada_catalogo(chave);
    QString pasta_limpa = pasta;
    while (pasta_limpa.size() > 1 && pasta_limpa.endsWith(QChar('/'))) pasta_limpa.chop(1);
    const QDir dir(pasta_limpa);
    QString saida_pasta;
    if (chave == u"transcrever") {
        static const QStringList audio = {QStringLiteral(".opus"), QStringLiteral(".m4a"), QStringLiteral(".mp3"),
                                          QStringLiteral(".ogg"), QStringLiteral(".wav")};
        const Colecao c = coletar_arquivos(pasta_limpa, audio, true, true, progresso);
        r.quantidade = int(c.arquivos.size());
        r.zips = c.zips;
        r.rotulo = QStringLiteral("%1 áudio(s)").arg(r.quantidade);
        saida_pasta = dir.filePath(QStringLiteral("Degravacoes"));
    } else if (chave.startsWith(QStringLiteral("xml_")) || chave == u"auditoria_rtc" || chave == u"comparativo_rtc" ||
               chave == u"prontidao_rtc" || chave == u"nfse" || chave == u"credito") {
        const Colecao c = coletar_arquivos(pasta_limpa, {QStringLiteral(".xml")}, true, true, progresso);
        r.quantidade = int(c.arquivos.size());
        r.zips = c.zips;
        r.rotulo = QStringLiteral("%1 XML").arg(r.quantidade);
        saida_pasta = dir.filePath(QStringLiteral("Planilhas"));
    } else if (chave == u"painel_falta") {
        r.quantidade = int(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks).size());
        r.rotulo = QStringLiteral("%1 cliente(s)").arg(r.quantidade);
        saida_pasta = pasta_limpa;
    } else {
        const Colecao c = coletar_arquivos(pasta_limpa, {QStringLiteral(".pdf")}, true, true, progresso);
        r.quantidade = int(c.arquivos.size());
        r.zips = c.zips;
        r.rotulo = QStringLiteral("%1 PDF").arg(r.quantidade);
        saida_pasta = dir.filePath(QStringLiteral("OCR"));
    }
    const bool temporaria = eh_temporario(pasta_limpa);
    const QString nome_origem = nome_sem_extensao(origem_visivel.isEmpty() ? QStringLiteral("compactado") : origem_visivel);
    if (temporaria) {
        QString fim = QStringLiteral(" - OCR");
        if (chave == u"transcrever") fim = QStringLiteral(" - degravacoes");
        else if (chave.startsWith(QStringLiteral("xml_")) || chave.endsWith(QStringLiteral("_rtc"))) fim = QStringLiteral(" - notas");
        saida_pasta = QDir(pasta_downloads()).filePath(nome_origem + fim);
    }
    r.destino = saida_pasta;
    if (entrada && !entrada->sem_destino && (entrada->q_saida() == u".xlsx" || entrada->q_saida() == u".pdf")) {
        const QString resto = QStringLiteral(" - ") + entrada->q_sufixo() + entrada->q_saida();
        if (temporaria) {
            r.destino = QDir(pasta_downloads()).filePath(nome_origem + resto);
        } else {
            QString nome = QFileInfo(pasta_limpa).fileName();
            if (nome.isEmpty()) nome = QStringLiteral("resultado");
            QDir pai = QFileInfo(pasta_limpa).dir();
            const bool tem_pai = QFileInfo(pasta_limpa).absolutePath() != QFileInfo(pasta_limpa).absoluteFilePath();
            r.destino = (tem_pai ? pai : dir).filePath(nome + resto);
        }
    }
    r.texto_origem = (origem_visivel.isEmpty() ? pasta : origem_visivel) + QStringLiteral("   (") + r.rotulo + QChar(')');
    r.status = r.rotulo + QStringLiteral(" encontrado(s)");
    if (r.zips > 0) r.status += SEPARADOR + QStringLiteral("%1 compactado(s) lido(s) por dentro").arg(r.zips);
    if (!observacao.isEmpty()) r.status += SEPARADOR + observacao;
    return r;
}

}  // namespace arquedoc
