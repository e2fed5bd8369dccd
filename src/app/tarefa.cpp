#include "app/tarefa.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/numeros.h"

#include <QDir>
#include <QFileInfo>

namespace arquedoc {

QString sugerir_destino(const EntradaCatalogo& entrada, const QStringList& arquivos) {
    if (arquivos.isEmpty()) return {};
    const QString primeiro = arquivos.first();
    const QDir pasta = QFileInfo(primeiro).absoluteDir();
    if (entrada.varios) return pasta.filePath(QStringLiteral("Documentos reunidos") + entrada.q_saida());
    return pasta.filePath(nome_sem_extensao(primeiro) + QStringLiteral(" - ") + entrada.q_sufixo() + entrada.q_saida());
}

QString status_origem(const EntradaCatalogo& entrada, const QStringList& arquivos) {
    if (arquivos.isEmpty()) return QStringLiteral("Escolha o arquivo de origem para começar.");
    if (entrada.varios) {
        int paginas = 0;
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

std::optional<QString> validar_pedido(const EntradaCatalogo& entrada, const Pedido& pedido) {
    if (pedido.arquivos.isEmpty()) return QStringLiteral("Escolha o arquivo de origem.");
    if (entrada.varios && pedido.arquivos.size() < 2) return QStringLiteral("Escolha ao menos dois arquivos para juntar.");
    if (pedido.destino.trimmed().isEmpty()) return QStringLiteral("Informe o arquivo de saída.");
    try {
        verificar_saida_distinta(pedido.arquivos, pedido.destino.trimmed());
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return std::nullopt;
}

Chamada montar_chamada(const Registro& registro, Pedido& pedido) {
    const EntradaCatalogo* entrada = entrada_catalogo(pedido.chave);
    if (!entrada) return Chamada::invalida(QStringLiteral("Ferramenta desconhecida."));
    // The generic checks come first, as on the screen; only then does a key without a
    // call builder count as unknown.
    if (!entrada->sem_origem)
        if (auto aviso = validar_pedido(*entrada, pedido)) return Chamada::invalida(*aviso);
    const Ferramenta* ferramenta = registro.procurar(pedido.chave);
    if (!ferramenta || !ferramenta->montar) return Chamada::invalida(QStringLiteral("Ferramenta desconhecida."));
    pedido.destino = pedido.destino.trimmed();
    if (auto aviso = completar_opcoes(*ferramenta, pedido)) return Chamada::invalida(*aviso);
    try {
        return ferramenta->montar(pedido);
    } catch (const std::exception& e) {
        return Chamada::falha(mensagem_de(e));
    }
}

QString resumo_generico(const QString& destino) {
    const QFileInfo info(destino);
    const std::int64_t kb = info.isFile() ? kb_inteiros(info.size()) : 0;
    return QStringLiteral("Concluído") + SEPARADOR + QStringLiteral("%1 KB").arg(kb);
}

Apresentacao apresentar_resultado(const Registro& registro, const std::any& resultado, const Pedido& pedido) {
    if (const Ferramenta* f = registro.procurar(pedido.chave); f && f->apresentar)
        if (auto a = f->apresentar(resultado, pedido)) return *a;
    Apresentacao a;
    a.resumo = resumo_generico(pedido.destino);
    a.abrir = Apresentacao::Abrir::Generico;
    return a;
}

}  // namespace arquedoc
