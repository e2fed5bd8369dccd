// One table over every declared tool: what a declaration must hold for both front
// doors to work, checked for all of them at once.
#include "app/registro.h"
#include "ferramentas.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

TEST(Registro, TodaDeclaracaoSeSustenta) {
    const Registro& r = registro_de_ferramentas();
    QSet<QString> chaves;
    for (const Ferramenta& f : r.ferramentas()) {
        const EntradaCatalogo& e = f.catalogo;
        SCOPED_TRACE(f.chave().toStdString());
        EXPECT_FALSE(chaves.contains(f.chave())) << "chave repetida";
        chaves.insert(f.chave());
        EXPECT_TRUE(ORDEM_CATALOGO.contains(f.chave()));
        // The screen's header, origin and output.
        EXPECT_FALSE(e.titulo.isEmpty());
        EXPECT_FALSE(e.subtitulo.isEmpty());
        EXPECT_FALSE(e.etiqueta.isEmpty());
        EXPECT_FALSE(e.origem.isEmpty());
        EXPECT_FALSE(e.tipos.empty());
        EXPECT_TRUE(e.saida.startsWith(QChar('.')));
        EXPECT_FALSE(e.sufixo.isEmpty());
        EXPECT_TRUE(e.modulo.isEmpty() || e.modulo == u"contabil");
        EXPECT_FALSE(e.varios && e.pasta);
        EXPECT_GE(e.minimo(), 1);
        // Its card.
        EXPECT_FALSE(f.cartao.icone.isEmpty());
        EXPECT_FALSE(f.cartao.titulo.isEmpty());
        EXPECT_FALSE(f.cartao.descricao.isEmpty());
        // A folder tool says what it counts in the folder.
        if (e.pasta) {
            EXPECT_TRUE(!f.pasta.extensoes.isEmpty() || f.pasta.clientes);
            for (const QString& ext : f.pasta.extensoes) EXPECT_TRUE(ext.startsWith(QChar('.'))) << ext.toStdString();
            EXPECT_TRUE(f.pasta.rotulo.contains(QStringLiteral("%1")));
        }
        // Options: unique keys, defaults the widgets can show, values the builder reads.
        QSet<QString> opcoes;
        for (const Opcao& o : f.opcoes) {
            SCOPED_TRACE(o.chave.toStdString());
            EXPECT_FALSE(opcoes.contains(o.chave));
            opcoes.insert(o.chave);
            EXPECT_FALSE(o.rotulo.isEmpty());
            switch (o.tipo) {
            case TipoOpcao::Lista: {
                EXPECT_FALSE(o.escolhas.empty());
                EXPECT_NE(o.escolha(o.padrao), nullptr) << "padrão fora da lista: " << o.padrao.toStdString();
                QSet<QString> valores;
                for (const Escolha& c : o.escolhas) valores.insert(c.valor);
                EXPECT_EQ(valores.size(), qsizetype(o.escolhas.size()));
                break;
            }
            case TipoOpcao::Marca: EXPECT_TRUE(o.padrao == u"sim" || o.padrao == u"não"); break;
            case TipoOpcao::Numero:
                if (!o.padrao.isEmpty()) {
                    const double v = o.padrao.toDouble();
                    if (o.minimo) EXPECT_GE(v, *o.minimo);
                    if (o.maximo) EXPECT_LE(v, *o.maximo);
                }
                break;
            case TipoOpcao::Senha:
                EXPECT_TRUE(o.padrao.isEmpty()) << "uma senha nunca tem valor inicial";
                EXPECT_FALSE(o.ambiente.isEmpty());
                break;
            default: break;
            }
        }
        // The defaults pass the same checks the front doors apply.
        if (f.disponivel()) {
            Pedido p;
            p.chave = f.chave();
            EXPECT_EQ(completar_opcoes(f, p), std::nullopt);
        } else {
            EXPECT_FALSE(f.apresentar) << "um apresentador sem ferramenta";
        }
    }
    // Every catalogued key is declared, once.
    EXPECT_EQ(chaves.size(), ORDEM_CATALOGO.size());
    EXPECT_EQ(QSet<QString>(ORDEM_CATALOGO.begin(), ORDEM_CATALOGO.end()).size(), ORDEM_CATALOGO.size());
}

// A typed declaration: the presenter receives what the operation returned.
TEST(Registro, DeclaracaoTipadaLevaOResultadoAoApresentador) {
    struct Resultado {
        int paginas = 0;
    };
    Ferramenta f = declarar<Resultado>({
        .catalogo = {.chave = "x"},
        .montar = [](const Pedido& p) -> ChamadaDe<Resultado> {
            if (p.valor("modo") == u"recusar") return Chamada::recusada();
            return executar([](Contexto&) { return Resultado{7}; });
        },
        .apresentar = [](const Resultado& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("%1 página(s)").arg(r.paginas);
            return a;
        },
    });
    Pedido p;
    Chamada c = f.montar(p);
    ASSERT_EQ(c.estado, Chamada::Estado::Executar);
    Contexto ctx;
    const std::any r = c.operacao(ctx);
    EXPECT_EQ(f.apresentar(r, p)->resumo, QStringLiteral("7 página(s)"));
    p.opcoes["modo"] = "recusar";
    EXPECT_EQ(f.montar(p).estado, Chamada::Estado::Recusada);
    // Not built yet: no call builder, and the registry says so.
    EXPECT_FALSE(ainda_nao_disponivel({.chave = "y"}, {}).disponivel());
}

}  // namespace
