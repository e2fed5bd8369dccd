/*
 * Carries a request from the chosen origin to the text shown after the run. preparar_origem
 * resolves the entries, opens an archive when a folder tool was given one, and yields the paths,
 * suggested output and status. montar_chamada takes a Pedido, has validar_pedido compare its
 * output with its origins, completes its options and calls the tool's builder. After the run,
 * apresentar_resultado turns the result into a presentation. Refusals travel as message strings;
 * an archive that cannot be read throws.
 */
#include "app/tarefa.h"

#include "comum/compactados.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/numeros.h"

#include <QDir>
#include <QFileInfo>

namespace arquedoc {

QString sugerir_destino(const EntradaCatalogo& entrada, const QStringList& arquivos) {
    // Must stay ahead of first(), which may not be called on an empty list.
    if (arquivos.isEmpty()) return {};
    const QString primeiro = arquivos.first();
    const QDir pasta = QFileInfo(primeiro).absoluteDir();
    if (entrada.varios) return pasta.filePath(QStringLiteral("Documentos reunidos") + entrada.saida);
    return pasta.filePath(nome_sem_extensao(primeiro) + QStringLiteral(" - ") + entrada.sufixo + entrada.saida);
}

QString status_origem(const EntradaCatalogo& entrada, const QStringList& arquivos) {
    if (arquivos.isEmpty()) return QStringLiteral("Escolha o arquivo de origem para começar.");
    if (entrada.varios) {
        int paginas = 0;
        // A file whose pages cannot be counted adds 0, yet still counts in the number of files, so
        // the total can be lower than the real one.
        for (const QString& a : arquivos) paginas += contar_paginas_pdf(a).value_or(0);
        return QStringLiteral("%1 arquivo(s)").arg(arquivos.size()) + SEPARADOR +
               QStringLiteral("%1 página(s) no total").arg(paginas);
    }
    const QString a = arquivos.first();
    QString s = nome_base(a) + SEPARADOR + QStringLiteral("%1 KB").arg(kb_inteiros(QFileInfo(a).size()));
    if (tem_extensao(a, QStringLiteral(".pdf")))
        if (auto p = contar_paginas_pdf(a)) s += SEPARADOR + QStringLiteral("%1 página(s)").arg(*p);
    return s;
}

UsoPasta usar_pasta(const Ferramenta& ferramenta, const QString& pasta, const QString& origem_visivel,
                    const QString& observacao, const Progresso& progresso) {
    const EntradaCatalogo& entrada = ferramenta.catalogo;
    const RegraPasta& regra = ferramenta.pasta;
    UsoPasta r;
    // A trailing slash would make fileName() empty and dir() the folder itself, so "/dados/caso/"
    // becomes "/dados/caso" before a name is derived from it. The size test keeps the root "/"
    // whole.
    QString pasta_limpa = pasta;
    while (pasta_limpa.size() > 1 && pasta_limpa.endsWith(QChar('/'))) pasta_limpa.chop(1);
    const QDir dir(pasta_limpa);
    // A .zip the tool reads itself: counted from its listing; its outputs go where an
    // extracted archive's would.
    const bool zip_lido = regra.le_zip && QFileInfo(pasta_limpa).isFile();
    if (zip_lido) {
        r.quantidade = conteudo_do_zip(pasta_limpa, regra.extensoes).compativeis;
    } else if (regra.clientes) {
        // Counts direct sub-folders only, and leaves out links to folders.
        r.quantidade = int(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks).size());
    } else {
        const Colecao c = coletar_arquivos(pasta_limpa, regra.extensoes, true, true, progresso);
        r.quantidade = int(c.arquivos.size());
        r.zips = c.zips;
    }
    r.rotulo = regra.rotulo.arg(r.quantidade);
    QString saida_pasta = regra.subpasta.isEmpty() ? pasta_limpa : dir.filePath(regra.subpasta);
    const bool temporaria = zip_lido || eh_temporario(pasta_limpa);
    const QString nome_origem = nome_sem_extensao(origem_visivel.isEmpty() ? QStringLiteral("compactado") : origem_visivel);
    // An archive's folder is deleted at exit: what the tool writes goes to Downloads.
    if (temporaria) saida_pasta = QDir(pasta_downloads()).filePath(nome_origem + regra.fim_downloads);
    r.destino = saida_pasta;
    // A tool that writes a single .xlsx or .pdf gets a file path; the others keep the folder
    // chosen above. With sufixo "S" and saida ".xlsx", the folder "/dados/caso" suggests
    // "/dados/caso - S.xlsx", beside the folder and not in it, where a later run would find it
    // among the origin files.
    if (!entrada.sem_destino && (entrada.saida == u".xlsx" || entrada.saida == u".pdf")) {
        const QString resto = QStringLiteral(" - ") + entrada.sufixo + entrada.saida;
        if (temporaria) {
            r.destino = QDir(pasta_downloads()).filePath(nome_origem + resto);
        } else {
            QString nome = QFileInfo(pasta_limpa).fileName();
            if (nome.isEmpty()) nome = QStringLiteral("resultado");
            QDir pai = QFileInfo(pasta_limpa).dir();
            // Only a root has an absolutePath equal to its own path. It has no folder beside it,
            // so the output goes inside: "/" gives "/resultado - S.xlsx".
            const bool tem_pai = QFileInfo(pasta_limpa).absolutePath() != QFileInfo(pasta_limpa).absoluteFilePath();
            r.destino = (tem_pai ? pai : dir).filePath(nome + resto);
        }
    }
    // With 12 files and the label "%1 PDF", an archive reads "caso.zip   (12 PDF)" and the status
    // starts with "12 PDF encontrado(s)".
    r.texto_origem = (origem_visivel.isEmpty() ? pasta : origem_visivel) + QStringLiteral("   (") + r.rotulo + QChar(')');
    r.status = r.rotulo + QStringLiteral(" encontrado(s)");
    if (r.zips > 0) r.status += SEPARADOR + QStringLiteral("%1 compactado(s) lido(s) por dentro").arg(r.zips);
    if (!observacao.isEmpty()) r.status += SEPARADOR + observacao;
    return r;
}

CompactadoAberto abrir_compactado_de_origem(const Ferramenta& ferramenta, const QString& arquivo,
                                            const Progresso& progresso) {
    // The isDir test keeps a folder whose name ends in ".zip" from being taken for an archive. The
    // path returned here is the archive file itself, which usar_pasta recognises because it is a
    // file and le_zip is set.
    if (ferramenta.pasta.le_zip && !QFileInfo(arquivo).isDir() && tem_extensao(arquivo, QStringLiteral(".zip"))) {
        avisar(progresso, QStringLiteral("Abrindo o compactado..."));
        const ConteudoZip c = conteudo_do_zip(arquivo, ferramenta.pasta.extensoes);
        // Archives inside go through extraction, which collects them.
        if (!c.compactados_dentro)
            return {QFileInfo(arquivo).absoluteFilePath(), nome_base(arquivo),
                    QStringLiteral("%1 arquivo(s) dentro do compactado").arg(c.arquivos)};
    }
    return abrir_compactado_de_origem(arquivo, progresso);
}

CompactadoAberto abrir_compactado_de_origem(const QString& arquivo, const Progresso& progresso) {
    // Said first, whatever the archive: a .rar fails only after this line.
    const QString abrindo = QStringLiteral("Abrindo o compactado...");
    avisar(progresso, abrindo);
    // Drops the opening line if abrir_como_pasta reports it too, so the user does not see it
    // twice; other messages pass through.
    const PastaAberta aberta = abrir_como_pasta(arquivo, [&progresso, &abrindo](const QString& m) {
        if (m != abrindo) avisar(progresso, m);
    });
    return {aberta.pasta, nome_base(arquivo),
            QStringLiteral("%1 arquivo(s) dentro do compactado").arg(aberta.arquivos.value_or(0))};
}

OrigemPreparada preparar_origem(const Ferramenta& ferramenta, const QStringList& entradas, const Progresso& progresso) {
    OrigemPreparada o;
    // One missing entry refuses the whole origin, before any archive is opened.
    for (const QString& e : entradas)
        if (!QFileInfo::exists(e)) {
            o.recusa = QStringLiteral("Arquivo não encontrado: %1").arg(e);
            return o;
        }
    const EntradaCatalogo& entrada = ferramenta.catalogo;
    if (!entrada.pasta) {
        // As on the screen, a file already in the origin is not added twice.
        for (const QString& e : entradas) {
            const QString a = QFileInfo(e).absoluteFilePath();
            // Compares absolute paths as text, without resolving links: a link and its target
            // remain two files.
            if (!o.arquivos.contains(a)) o.arquivos << a;
        }
        // An empty list is not refused for a file tool: the suggestion is empty and the status
        // asks for a file. validar_pedido refuses it later.
        o.destino_sugerido = sugerir_destino(entrada, o.arquivos);
        o.status = status_origem(entrada, o.arquivos);
        if (!o.arquivos.isEmpty()) o.texto_origem = nome_base(o.arquivos.first());
        return o;
    }
    if (entradas.isEmpty()) {
        o.recusa = QStringLiteral("Escolha o arquivo de origem.");
        return o;
    }
    const QString caminho = QFileInfo(entradas.first()).absoluteFilePath();
    if (entradas.size() != 1 || (!QFileInfo(caminho).isDir() && !eh_compactado(caminho))) {
        o.recusa = QStringLiteral("Escolha uma pasta ou um arquivo .zip.");
        return o;
    }
    QString pasta = caminho, observacao;
    if (!QFileInfo(caminho).isDir()) {
        const CompactadoAberto aberto = abrir_compactado_de_origem(ferramenta, caminho, progresso);
        pasta = aberto.pasta;
        o.origem_visivel = aberto.origem_visivel;
        // Kept apart from arquivos, which may hold the extraction folder, so that validar_pedido
        // can still stop the output from replacing the archive.
        o.compactado = caminho;
        observacao = aberto.observacao;
    }
    const UsoPasta uso = usar_pasta(ferramenta, pasta, o.origem_visivel, observacao, progresso);
    o.arquivos = QStringList{pasta};
    o.destino_sugerido = uso.destino;
    o.texto_origem = uso.texto_origem;
    o.status = uso.status;
    return o;
}

namespace {

const QString MSG_SAIDA_ORIGEM =
    QStringLiteral("O arquivo de saída não pode ser um dos arquivos de origem. Escolha outro nome.");

// A folder tool reads every file of its kinds under the folder, archives included:
// an output there would be read, or would replace a document of the origin.
bool dentro_da_origem(const Ferramenta& f, const QString& pasta, const QString& destino) {
    const QString raiz = QDir(QFileInfo(pasta).canonicalFilePath()).absolutePath();
    // A .zip read in place and a blank folder option both stop here. The archive is covered by
    // pedido.compactado in validar_pedido.
    if (raiz.isEmpty() || !QFileInfo(pasta).isDir()) return false;
    const QFileInfo d(destino);
    // Resolves the output's folder, not the output, because canonicalFilePath() is empty for a
    // file that does not exist yet. Both sides are canonical, so a link leading into the origin is
    // still noticed.
    const QString pasta_destino = QFileInfo(d.absolutePath()).canonicalFilePath();
    if (pasta_destino.isEmpty()) return false;
    // The added slash keeps a sibling out: "/dados/caso2" starts with "/dados/caso" but not with
    // "/dados/caso/".
    if (pasta_destino != raiz && !pasta_destino.startsWith(raiz + QChar('/'))) return false;
    if (eh_compactado(destino) || tem_extensao(destino, QStringLiteral(".zip"))) return true;
    // Being inside the origin is not enough to refuse. If the tool reads only ".pdf",
    // "/dados/caso/r.xlsx" passes and "/dados/caso/r.pdf" does not; an output sub-folder without
    // such an ending passes too.
    for (const QString& ext : f.pasta.extensoes)
        if (tem_extensao(destino, ext)) return true;
    return false;
}

}  // namespace

std::optional<QString> validar_pedido(const Ferramenta& ferramenta, const Pedido& pedido) {
    const EntradaCatalogo& entrada = ferramenta.catalogo;
    // Tools without an origin skip the output path check as well.
    if (entrada.sem_origem) return std::nullopt;
    if (pedido.arquivos.isEmpty()) return QStringLiteral("Escolha o arquivo de origem.");
    if (entrada.varios && pedido.arquivos.size() < entrada.minimo())
        return QStringLiteral("Escolha ao menos dois arquivos para juntar.");
    const QString destino = pedido.destino.trimmed();
    if (destino.isEmpty()) return QStringLiteral("Informe o arquivo de saída.");
    // Gathers the files named in the request, including those given through options, since the
    // output must not replace any of them. A blank Arquivo option is left out.
    QStringList origens = pedido.arquivos;
    for (const Opcao& o : ferramenta.opcoes)
        if (o.tipo == TipoOpcao::Arquivo && !pedido.valor(o.chave).trimmed().isEmpty()) origens << pedido.valor(o.chave);
        else if (o.tipo == TipoOpcao::Arquivos) origens << pedido.arquivos_da_opcao(o.chave);
    if (!pedido.compactado.isEmpty()) origens << pedido.compactado;
    try {
        verificar_saida_distinta(origens, destino);
    } catch (const Erro& e) {
        return e.mensagem();
    }
    // The list above holds only the folder's path, not the files in it, so folder origins need
    // this check by location.
    if (entrada.pasta) {
        for (const QString& p : pedido.arquivos)
            if (dentro_da_origem(ferramenta, p, destino)) return MSG_SAIDA_ORIGEM;
        for (const Opcao& o : ferramenta.opcoes)
            if (o.tipo == TipoOpcao::Pasta && dentro_da_origem(ferramenta, pedido.valor(o.chave), destino))
                return MSG_SAIDA_ORIGEM;
    }
    return std::nullopt;
}

// Changes pedido in place: the trimmed output and completed options are what the builder receives,
// and what the caller still holds for apresentar_resultado.
Chamada montar_chamada(const Registro& registro, Pedido& pedido) {
    const Ferramenta* ferramenta = registro.procurar(pedido.chave);
    if (!ferramenta) return Chamada::invalida(QStringLiteral("Ferramenta desconhecida."));
    // The generic checks come first, as on the screen; only then does a tool that is
    // not built yet say so.
    if (auto aviso = validar_pedido(*ferramenta, pedido)) return Chamada::invalida(*aviso);
    if (!ferramenta->montar) return Chamada::invalida(QStringLiteral("Ferramenta desconhecida."));
    pedido.destino = pedido.destino.trimmed();
    if (auto aviso = completar_opcoes(*ferramenta, pedido)) return Chamada::invalida(*aviso);
    // Covers only the building of the call. The operation inside the returned Chamada runs later,
    // and its errors are not caught here.
    try {
        return ferramenta->montar(pedido);
    } catch (const std::exception& e) {
        return Chamada::falha(mensagem_de(e));
    }
}

QString resumo_generico(const QString& destino) {
    const QFileInfo info(destino);
    // A folder output also shows 0 KB, since only a regular file is measured.
    const std::int64_t kb = info.isFile() ? kb_inteiros(info.size()) : 0;
    return QStringLiteral("Concluído") + SEPARADOR + QStringLiteral("%1 KB").arg(kb);
}

// resultado must come from the operation of the tool named in pedido.chave; with another type, the
// any_cast in declarar throws std::bad_any_cast. An unknown tool, a missing presenter and a
// nullopt from the presenter all lead to the generic ending.
Apresentacao apresentar_resultado(const Registro& registro, const std::any& resultado, const Pedido& pedido) {
    if (const Ferramenta* f = registro.procurar(pedido.chave); f && f->apresentar)
        if (auto a = f->apresentar(resultado, pedido)) return *a;
    Apresentacao a;
    a.resumo = resumo_generico(pedido.destino);
    a.abrir = Apresentacao::Abrir::Generico;
    return a;
}

}  // namespace arquedoc
