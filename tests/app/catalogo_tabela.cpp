// The tool catalogue, entry by entry, against the table the screens are built from.
#include "app/catalogo.h"
#include "ferramentas.h"

#include <QSet>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace arquedoc;

namespace {

// One row of the expected catalogue, filled by position with brace initialisation, so the member
// order here must match the column order of the rows in CATALOGO. Strings are plain literals
// decoded with QString::fromUtf8 at the point of comparison, so this source has to stay saved as
// UTF-8 for accents and dashes to match. Inserting a member in the middle shifts the columns after
// it, and the compiler may not object when neighbours share a type.
struct Esperado {
    // Key that the registry is looked up by, unique and case-sensitive. It also labels the failure
    // trace, and its position in the table has to agree with both the registry and ORDEM_CATALOGO.
    const char* chave;
    const char* titulo;
    const char* subtitulo;
    // Short tag, not an identifier: rows may share one, as verificar and conferir_assinatura do
    // with CONFERIR.
    const char* etiqueta;
    // Prompt for the input, worded per tool. Where the order of the files matters the text says
    // so, as comparar does by asking for the older version first.
    const char* origem;
    // Label and pattern pairs for the file dialog, with the patterns of one pair separated by
    // spaces. Their order counts, since pairs are compared index by index. metadados has two pairs
    // and whatsapp three, so a row cannot be assumed to hold just one. The catch-all filter that
    // ends the dialog's list is not part of this column; the entry test adds it.
    std::vector<std::pair<const char*, const char*>> tipos;
    // Joined to the source name after " - " in folder suggestions, so it carries no separator or
    // extension of its own: Março with notas and .xlsx gives "Março - notas.xlsx". Inner spaces
    // are allowed, as in "sem senha".
    const char* sufixo;
    // Extension with its leading dot. It is filled even when sem_destino is set: xml_organizar has
    // .xlsx here although its suggested destination is a folder.
    const char* saida;
    // Three adjacent bools, so swapping two columns in a row still compiles and only the
    // comparison with the registry would show it. No row sets both varios and pasta, but
    // sem_destino combines with either, as in assinar_lote (varios) and lote_ocr (pasta).
    bool varios, pasta, sem_destino;
    // Holds "contabil" for 24 rows; the remaining 45 are the ones the registry counts under
    // juridico, a name that this column does not spell out.
    const char* modulo;
    // True for chave_acesso alone, whose origin text tells the user that no file is needed.
    bool sem_origem;
    // Kind of second input a tool asks for. cruzar_sped has "pasta" because it takes a SPED file
    // and also a folder of XML.
    const char* segunda_origem;
};

// In the order of the home page.
const std::vector<Esperado> CATALOGO = {
    {"ocr", "OCR — tornar PDF pesquisável", "Reconhece o texto da imagem e cria uma camada invisível por cima", "OCR", "Arquivo digitalizado (PDF)", {{"PDF", "*.pdf"}}, "pesquisavel", ".pdf", false, false, false, "", false, ""},
    {"otimizar", "Otimizar — reduzir para o limite do tribunal", "Comprime até atender o perfil escolhido", "OTIMIZAR", "Arquivo a reduzir (PDF)", {{"PDF", "*.pdf"}}, "otimizado", ".pdf", false, false, false, "", false, ""},
    {"juntar", "Juntar PDFs num só documento", "Une na ordem escolhida, com índice de folhas e marcadores", "JUNTAR", "Arquivos a reunir (na ordem desejada)", {{"PDF", "*.pdf"}}, "reunidos", ".pdf", true, false, false, "", false, ""},
    {"numerar", "Numerar folhas", "Carimba a numeração em todas as páginas", "NUMERAR", "Arquivo a numerar (PDF)", {{"PDF", "*.pdf"}}, "numerado", ".pdf", false, false, false, "", false, ""},
    {"tarjar", "Tarjar dados sensíveis", "Cobre os dados e remove o texto de dentro do arquivo", "TARJAR", "Arquivo a tarjar (PDF)", {{"PDF", "*.pdf"}}, "tarjado", ".pdf", false, false, false, "", false, ""},
    {"tabelas", "Extrair tabelas para Excel", "Lê as tabelas do documento e grava numa planilha", "TABELAS", "Arquivo com tabelas (PDF)", {{"PDF", "*.pdf"}}, "tabelas", ".xlsx", false, false, false, "", false, ""},
    {"verificar", "Conferir limites do tribunal", "Mede cada página isoladamente, não a média do arquivo", "CONFERIR", "Arquivo a conferir (PDF)", {{"PDF", "*.pdf"}}, "conferencia", ".pdf", false, false, true, "", false, ""},
    {"pdfa", "Converter para PDF/A", "Formato de arquivamento exigido pela Justiça do Trabalho", "PDF/A", "Arquivo a converter (PDF)", {{"PDF", "*.pdf"}}, "PDFA", ".pdf", false, false, false, "", false, ""},
    {"certidao", "Certidão de processamento", "Registra o que foi feito, com hash de origem e de destino", "CERTIDÃO", "Arquivo(s) a certificar", {{"Todos os arquivos", "*.*"}}, "certidao", ".pdf", true, false, false, "", false, ""},
    {"comparar", "Comparar duas versões", "Aponta o que mudou entre a versão anterior e a nova", "COMPARAR", "Versão anterior e versão nova (nesta ordem)", {{"Documentos", "*.pdf *.md *.txt *.docx"}}, "comparacao", ".pdf", true, false, false, "", false, ""},
    {"cronologia", "Cronologia de documentos", "Linha do tempo pelas datas dos próprios arquivos", "CRONOLOGIA", "Documentos a ordenar", {{"Todos os arquivos", "*.*"}}, "cronologia", ".pdf", true, false, false, "", false, ""},
    {"lote_ocr", "OCR em lote de uma pasta", "Aplica OCR em todos os PDFs da pasta escolhida", "LOTE", "Pasta com os PDFs", {{"PDF", "*.pdf"}}, "pesquisavel", ".pdf", false, true, true, "", false, ""},
    {"processo", "Montar volume do processo", "Capa, índice das peças, numeração contínua e certidão", "PROCESSO", "Peças do processo (na ordem desejada)", {{"Documentos", "*.pdf *.jpg *.jpeg *.png *.tif *.tiff"}}, "volume", ".pdf", true, false, false, "", false, ""},
    {"assinar", "Assinar digitalmente", "Certificado A1 (arquivo) ou A3 (token), no padrão PAdES", "ASSINAR", "Documento a assinar (PDF)", {{"PDF", "*.pdf"}}, "assinado", ".pdf", false, false, false, "", false, ""},
    {"conferir_assinatura", "Conferir assinaturas", "Verifica se o documento foi alterado depois de assinado", "CONFERIR", "Documento assinado (PDF)", {{"PDF", "*.pdf"}}, "conferencia", ".pdf", false, false, true, "", false, ""},
    {"paginas", "Extrair ou remover páginas", "Separa as folhas que interessam ou tira as que sobram", "PÁGINAS", "Documento (PDF)", {{"PDF", "*.pdf"}}, "paginas", ".pdf", false, false, false, "", false, ""},
    {"dividir", "Dividir em vários arquivos", "Quebra o documento em partes de tamanho fixo", "DIVIDIR", "Documento (PDF)", {{"PDF", "*.pdf"}}, "partes", ".pdf", false, false, true, "", false, ""},
    {"girar", "Girar páginas", "Corrige folha deitada ou de cabeça para baixo", "GIRAR", "Documento (PDF)", {{"PDF", "*.pdf"}}, "girado", ".pdf", false, false, false, "", false, ""},
    {"reordenar", "Reordenar páginas", "Coloca as folhas na sequência que você indicar", "ORDENAR", "Documento (PDF)", {{"PDF", "*.pdf"}}, "reordenado", ".pdf", false, false, false, "", false, ""},
    {"metadados", "Limpar metadados", "Remove autor, programa gerador, datas e rastros do arquivo", "LIMPAR", "Documento (PDF) ou foto", {{"PDF e imagens", "*.pdf *.jpg *.jpeg *.png *.tif *.tiff *.heic"}, {"PDF", "*.pdf"}}, "limpo", ".pdf", false, false, false, "", false, ""},
    {"carimbar", "Carimbo e marca d'água", "MINUTA, CÓPIA, número do processo no cabeçalho", "CARIMBO", "Documento (PDF)", {{"PDF", "*.pdf"}}, "carimbado", ".pdf", false, false, false, "", false, ""},
    {"destacar", "Destacar termos", "Marca-texto amarelo nas palavras que você indicar", "DESTACAR", "Documento (PDF)", {{"PDF", "*.pdf"}}, "destacado", ".pdf", false, false, false, "", false, ""},
    {"separadores", "Anexos com folha de rosto", "Insere DOC. 01, DOC. 02 antes de cada documento", "ANEXOS", "Documentos, na ordem desejada", {{"PDF", "*.pdf"}}, "anexos", ".pdf", true, false, false, "", false, ""},
    {"dados", "Extrair dados para planilha", "Lista CPF, CNPJ, valores, datas e processos encontrados", "DADOS", "Documentos a varrer", {{"Documentos", "*.pdf *.md *.txt *.docx"}}, "dados", ".xlsx", true, false, false, "", false, ""},
    {"imagens_pdf", "Exportar páginas como imagem", "Cada folha vira um arquivo PNG ou JPG", "IMAGENS", "Documento (PDF)", {{"PDF", "*.pdf"}}, "imagens", ".png", false, false, true, "", false, ""},
    {"senha", "Proteger com senha", "Exige senha para abrir o documento", "SENHA", "Documento (PDF)", {{"PDF", "*.pdf"}}, "protegido", ".pdf", false, false, false, "", false, ""},
    {"abrir_senha", "Remover senha", "Tira a proteção de um PDF do qual você tem a senha", "SENHA", "Documento protegido (PDF)", {{"PDF", "*.pdf"}}, "sem senha", ".pdf", false, false, false, "", false, ""},
    {"word", "PDF para Word", "Documento editável no Word, com títulos e tabelas", "WORD", "Documento (PDF)", {{"PDF", "*.pdf"}}, "editavel", ".docx", false, false, false, "", false, ""},
    {"protocolo", "Preparar para protocolo", "OCR, ajuste ao limite, conferência e certidão — num passo só", "PROTOCOLO", "Documento a preparar (PDF)", {{"PDF", "*.pdf"}}, "para protocolo", ".pdf", false, false, false, "", false, ""},
    {"assinar_lote", "Assinar em lote", "Vários documentos com o mesmo certificado, uma senha só", "ASSINAR", "Documentos a assinar", {{"PDF", "*.pdf"}}, "assinados", ".pdf", true, false, true, "", false, ""},
    {"renomear", "Renomear em lote", "Numeração e padrão de nome para as peças do processo", "RENOMEAR", "Arquivos a renomear, na ordem desejada", {{"Todos os arquivos", "*.*"}}, "renomeados", ".pdf", true, false, true, "", false, ""},
    {"transcrever", "Transcrever áudios", "Pasta com áudios do WhatsApp ou gravações vira texto com marcação de tempo", "ÁUDIO", "Pasta com os áudios", {{"Áudio", "*.opus *.m4a *.mp3 *.ogg *.wav"}}, "degravacao", ".pdf", false, true, true, "", false, ""},
    {"xml_planilha", "XML para planilha", "NF-e, NFC-e, CT-e e NFS-e viram tabela com itens e totais", "FISCAL", "Pasta ou .zip com os XML", {{"XML", "*.xml"}}, "notas", ".xlsx", false, true, false, "contabil", false, ""},
    {"xml_organizar", "Organizar XML", "Distribui por CNPJ, competência e tipo de documento", "FISCAL", "Pasta ou .zip com os XML", {{"XML", "*.xml"}}, "organizado", ".xlsx", false, true, true, "contabil", false, ""},
    {"xml_numeracao", "Numeração faltante", "Acha a nota que o cliente não enviou, por emitente e série", "FISCAL", "Pasta ou .zip com os XML", {{"XML", "*.xml"}}, "numeracao", ".pdf", false, true, false, "contabil", false, ""},
    {"chave_acesso", "Conferir chave de acesso", "Dígito verificador, UF, competência, CNPJ, série e número", "FISCAL", "Não precisa de arquivo", {{"Todos", "*.*"}}, "chave", ".pdf", false, false, true, "contabil", true, ""},
    {"extrato_planilha", "Extrato para planilha", "Data, histórico, valor e saldo, com resumo de créditos e débitos", "BANCO", "Extrato em PDF", {{"PDF", "*.pdf"}}, "extrato", ".xlsx", false, false, false, "contabil", false, ""},
    {"extrato_ofx", "Extrato para OFX", "Formato que o sistema contábil importa direto", "BANCO", "Extrato em PDF", {{"PDF", "*.pdf"}}, "extrato", ".ofx", false, false, false, "contabil", false, ""},
    {"conciliar", "Conciliação bancária", "Compara o extrato com o razão e aponta o que sobra dos dois lados", "BANCO", "Extrato e razão, nesta ordem", {{"Extrato ou planilha", "*.pdf *.xlsx *.csv"}}, "conciliacao", ".xlsx", true, false, false, "contabil", false, ""},
    {"livro_caixa", "Livro caixa", "Entradas, saídas e saldo acumulado a partir do extrato", "BANCO", "Extrato em PDF ou planilha", {{"Extrato", "*.pdf *.xlsx *.csv"}}, "livro caixa", ".xlsx", false, false, false, "contabil", false, ""},
    {"sped_ler", "Ler arquivo do SPED", "EFD, ECD e ECF viram planilha por bloco e registro", "SPED", "Arquivo do SPED (.txt)", {{"SPED", "*.txt"}}, "sped", ".xlsx", false, false, false, "contabil", false, ""},
    {"sped_comparar", "Comparar competências", "O que mudou de um período para outro, registro a registro", "SPED", "Dois arquivos do SPED, do mais antigo ao mais novo", {{"SPED", "*.txt"}}, "comparacao", ".xlsx", true, false, false, "contabil", false, ""},
    {"separar_documento", "Separar por CPF ou CNPJ", "Um PDF com trezentos holerites vira trezentos arquivos", "ROTINA", "Documento único (PDF)", {{"PDF", "*.pdf"}}, "separados", ".pdf", false, false, true, "contabil", false, ""},
    {"guias", "Ler guias e comprovantes", "DARF, DAS, GPS e GARE em planilha com código, período e valor", "ROTINA", "Guias em PDF", {{"PDF", "*.pdf"}}, "guias", ".xlsx", true, false, false, "contabil", false, ""},
    {"certidoes", "Controle de certidões", "Validade, dias restantes e aviso do que está por vencer", "ROTINA", "Certidões em PDF", {{"PDF", "*.pdf"}}, "certidoes", ".xlsx", true, false, false, "contabil", false, ""},
    {"painel_falta", "Painel do que falta", "Quais clientes ainda não entregaram documento da competência", "ROTINA", "Pasta com as pastas dos clientes", {{"Todos", "*.*"}}, "pendencias", ".pdf", false, true, false, "contabil", false, ""},
    {"cruzar_sped", "Cruzar SPED com XML", "Aponta a nota não escriturada e o lançamento sem documento", "FISCAL", "Arquivo do SPED e pasta dos XML", {{"SPED", "*.txt"}}, "cruzamento", ".xlsx", false, false, false, "contabil", false, "pasta"},
    {"balancete", "Balancete da ECD", "Plano de contas e saldos, com conferência de débito e crédito", "SPED", "Arquivo da ECD (.txt)", {{"ECD", "*.txt"}}, "balancete", ".xlsx", false, false, false, "contabil", false, ""},
    {"repasse", "Repasse de marketplace", "Venda, comissão, frete e líquido, com conferência por pedido", "BANCO", "Relatório de repasse (CSV ou XLSX)", {{"Relatório", "*.csv *.xlsx"}}, "repasse", ".xlsx", false, false, false, "contabil", false, ""},
    {"auditoria_rtc", "Auditoria da Reforma Tributária", "Quais notas seriam rejeitadas a partir de 03/08/2026 e o que falta", "REFORMA", "Pasta ou .zip com os XML", {{"XML", "*.xml"}}, "auditoria reforma", ".xlsx", false, true, false, "contabil", false, ""},
    {"espelho_rtc", "Espelho do documento com IBS e CBS", "O DANFE oficial ainda não mostra os novos tributos — este mostra", "REFORMA", "XML da nota", {{"XML", "*.xml"}}, "espelho", ".pdf", false, false, false, "contabil", false, ""},
    {"comparativo_rtc", "Comparativo de carga tributária", "ICMS, PIS e COFINS de hoje contra IBS e CBS, por competência", "REFORMA", "Pasta ou .zip com os XML", {{"XML", "*.xml"}}, "comparativo", ".xlsx", false, true, false, "contabil", false, ""},
    {"prontidao_rtc", "Prontidão por emitente", "Quem já emite dentro da regra nova e quem vai travar na virada", "REFORMA", "Pasta ou .zip com os XML", {{"XML", "*.xml"}}, "prontidao", ".pdf", false, true, false, "contabil", false, ""},
    {"exportar_contabil", "Exportar lançamentos", "Arquivo de importação para o sistema contábil", "BANCO", "Extrato em PDF ou planilha", {{"Extrato", "*.pdf *.xlsx *.csv"}}, "importacao", ".csv", false, false, false, "contabil", false, ""},
    {"jurimetria", "Jurimetria da carteira", "Tempo médio, resultado por vara e por matéria, a partir da sua planilha", "PROCESSO", "Planilha de controle dos processos", {{"Planilha", "*.xlsx"}}, "jurimetria", ".xlsx", false, false, false, "", false, ""},
    {"processo_md", "Processo digitalizado para Markdown", "Autos digitalizados com OCR viram texto limpo, dividido por peça", "AUTOS", "PDF do processo digitalizado", {{"PDF", "*.pdf"}}, "markdown", ".md", false, false, true, "", false, ""},
    {"dossie", "Dossiê de cliente", "Reúne tudo do cliente num volume indexado por tipo de peça", "DOSSIÊ", "Documentos do cliente", {{"Documentos", "*.pdf *.jpg *.jpeg *.png *.tif *.heic"}}, "dossie", ".pdf", true, false, false, "", false, ""},
    {"certidao_oficial", "Certidão do oficial de justiça", "Extrai data, forma da citação e quem recebeu", "CITAÇÃO", "Certidões em PDF", {{"PDF", "*.pdf"}}, "citacoes", ".xlsx", true, false, false, "", false, ""},
    {"nfse", "NFS-e e ISS retido", "Apura o ISS das notas de serviço e cruza com o SPED Contribuições", "ISS", "Pasta ou .zip com os XML de serviço", {{"XML", "*.xml"}}, "apuracao ISS", ".xlsx", false, true, false, "contabil", false, ""},
    {"credito", "Recuperação de crédito", "Indícios de PIS/COFINS pago a maior em item monofásico", "CRÉDITO", "Pasta ou .zip com os XML", {{"XML", "*.xml"}}, "creditos", ".xlsx", false, true, false, "contabil", false, ""},
    {"qualificacao", "Qualificação das partes", "Extrai nome, documento, estado civil e endereço dos documentos", "PETIÇÃO", "Documentos da parte", {{"Documentos", "*.pdf *.docx *.txt"}}, "qualificacao", ".pdf", true, false, false, "", false, ""},
    {"ficha_processo", "Ficha do processo", "Número, vara, comarca, classe, partes e valor da causa", "PETIÇÃO", "Documentos dos autos", {{"Documentos", "*.pdf *.docx *.txt"}}, "ficha", ".pdf", true, false, false, "", false, ""},
    {"tabela_docs", "Tabela de documentos", "Relação numerada pronta para o tópico dos documentos", "PETIÇÃO", "Documentos que instruem, na ordem", {{"Documentos", "*.pdf *.docx *.jpg *.png"}}, "documentos", ".xlsx", true, false, false, "", false, ""},
    {"cronologia_folha", "Cronologia com folha", "Datas em ordem, com o trecho e a folha de origem", "PETIÇÃO", "Documentos a percorrer", {{"Documentos", "*.pdf *.docx *.txt"}}, "cronologia", ".xlsx", true, false, false, "", false, ""},
    {"clausulas", "Extrair cláusulas", "Lista numerada das cláusulas com o texto e a página", "PETIÇÃO", "Contrato", {{"Documento", "*.pdf *.docx"}}, "clausulas", ".xlsx", false, false, false, "", false, ""},
    {"valores_doc", "Valores documentados", "Cada valor com data, origem e folha, e a soma", "PETIÇÃO", "Documentos a varrer", {{"Documentos", "*.pdf *.docx *.txt"}}, "valores", ".xlsx", true, false, false, "", false, ""},
    {"enderecos", "Endereços para citação", "Todos os endereços, com a fonte e a data de cada um", "PETIÇÃO", "Documentos da parte contrária", {{"Documentos", "*.pdf *.docx *.txt"}}, "enderecos", ".xlsx", true, false, false, "", false, ""},
    {"conferencia", "Conferir antes de protocolar", "Verifica o que costuma faltar — presença, não mérito", "PETIÇÃO", "A peça (PDF)", {{"PDF", "*.pdf"}}, "conferencia", ".pdf", false, false, false, "", false, ""},
    {"whatsapp", "Relatório de conversa do WhatsApp", "Transforma a conversa exportada em documento cronológico", "WHATSAPP", "Conversa exportada (.txt ou o .zip da exportação)", {{"Conversa exportada", "*.txt *.zip"}, {"Texto", "*.txt"}, {"Compactado", "*.zip"}}, "relatorio", ".pdf", false, false, false, "", false, ""},
};

// Returns a reference to the registry's own list, not a copy. The pointer comparison at the end of
// the entry test depends on that: the address of an element in a copied list would not equal the
// one entrada() gives.
const std::vector<Ferramenta>& catalogo() { return registro_de_ferramentas().ferramentas(); }

// Walks registry and table in step, so a changed text, a flipped flag, a missing tool or a moved
// tool makes it fail. The EXPECT checks let one run report several differences, while the two
// ASSERT checks guard the indexing that follows them. A new tool needs a row in CATALOGO at the
// position it has in the registry, and the same place in ORDEM_CATALOGO.
TEST(Catalogo, CadaEntradaComoNaTabela) {
    // Has to be fatal: the loop is bounded by the table's size and indexes the registry with the
    // same i. With 69 rows and 68 registered tools, the last pass would read past the end.
    ASSERT_EQ(catalogo().size(), CATALOGO.size());
    for (std::size_t i = 0; i < CATALOGO.size(); ++i) {
        const Esperado& e = CATALOGO[i];
        // Bound by reference so that &f at the end of the pass is an address inside the registry.
        const EntradaCatalogo& f = catalogo()[i].catalogo;
        // Adds the key to failures in this pass; without it a message would show the differing
        // values but not which row they belong to.
        SCOPED_TRACE(e.chave);
        EXPECT_EQ(f.chave, QString::fromUtf8(e.chave));  // same order
        // ORDEM_CATALOGO is a separate list of keys, so it could drift from the registry. Checking
        // the same index in both ties the two orders to the table: at i = 0 both must give ocr.
        EXPECT_EQ(ORDEM_CATALOGO.at(qsizetype(i)), QString::fromUtf8(e.chave));
        // The decoded texts are compared exactly, so a change of accent, dash or spacing in the
        // registry fails until the table is changed with it.
        EXPECT_EQ(f.titulo, QString::fromUtf8(e.titulo));
        EXPECT_EQ(f.subtitulo, QString::fromUtf8(e.subtitulo));
        EXPECT_EQ(f.etiqueta, QString::fromUtf8(e.etiqueta));
        EXPECT_EQ(f.origem, QString::fromUtf8(e.origem));
        EXPECT_EQ(f.sufixo, QString::fromUtf8(e.sufixo));
        EXPECT_EQ(f.saida, QString::fromUtf8(e.saida));
        // Each flag has its own check so that a failure names the one that differs.
        EXPECT_EQ(f.varios, e.varios);
        EXPECT_EQ(f.pasta, e.pasta);
        EXPECT_EQ(f.sem_destino, e.sem_destino);
        EXPECT_EQ(f.modulo, QString::fromUtf8(e.modulo));
        // contabil() is checked against the module text, since the table has no column for it. Any
        // non-empty text counts as true here, which works because "contabil" is the only module
        // the table names; a further module would call for a comparison with the name itself.
        EXPECT_EQ(f.contabil(), e.modulo[0] != '\0');
        EXPECT_EQ(f.sem_origem, e.sem_origem);
        EXPECT_EQ(f.segunda_origem, QString::fromUtf8(e.segunda_origem));
        const auto tipos = f.lista_tipos();
        // Fatal for the same reason as the size check above: the next loop takes its bound from
        // the registry's pairs and indexes the table's with it. A failure here leaves the whole
        // test, so later rows go unchecked in that run.
        ASSERT_EQ(tipos.size(), e.tipos.size());
        // The expected dialog filter is built from the table, not from f, so filtro_dialogo() is
        // checked independently of what lista_tipos() returned.
        QStringList filtro;
        for (std::size_t k = 0; k < tipos.size(); ++k) {
            EXPECT_EQ(tipos[k].first, QString::fromUtf8(e.tipos[k].first));
            EXPECT_EQ(tipos[k].second, QString::fromUtf8(e.tipos[k].second));
            // Each pair becomes a label followed by its patterns in parentheses, the form Qt file
            // dialogs parse: "PDF" and "*.pdf" give "PDF (*.pdf)". The label is converted before
            // the first + so that the operator joins strings instead of working on char pointers.
            filtro << QString::fromUtf8(e.tipos[k].first) + " (" + QString::fromUtf8(e.tipos[k].second) + ")";
        }
        filtro << QStringLiteral("Todos os arquivos (*.*)");  // always appended by the dialogs
        EXPECT_EQ(f.filtro_dialogo(), filtro.join(";;"));
        // Compares addresses, not contents: looking the key up must lead to the very element at
        // this index. Two tools with one key would fail here as well, because a single lookup
        // cannot return both elements.
        EXPECT_EQ(registro_de_ferramentas().entrada(f.chave), &f);
    }
}

// Pins the totals as literal numbers, apart from the table, so adding or removing a tool means
// updating the total and the count of its module here too.
TEST(Catalogo, ChavesUnicasEContagemPorModulo) {
    const Registro& r = registro_de_ferramentas();
    QSet<QString> chaves;
    // The elements are whole tools, with chave() as a method, whereas the entry test reads the
    // chave field of the catalogue entry inside each one. The set silently drops repeats, which is
    // what the next check relies on.
    for (const auto& f : catalogo()) chaves.insert(f.chave());
    // A repeated key would collapse in the set: 69 tools with one key used twice would leave 68.
    EXPECT_EQ(chaves.size(), 69);
    // The two module counts have to add up to the keys above: 45 + 24 = 69. Moving a tool from one
    // module to the other changes both numbers but not the total.
    EXPECT_EQ(r.contar("juridico"), 45);
    EXPECT_EQ(r.contar("contabil"), 24);
    // A miss yields a null pointer instead of a default entry, so callers can tell an unknown key
    // from a real one, and must check before reading through the result.
    EXPECT_EQ(r.entrada("nao_existe"), nullptr);
    EXPECT_EQ(r.entrada(""), nullptr);
    EXPECT_EQ(r.entrada("OCR"), nullptr);  // keys are exact
}

// Gathers the keys of the tools that carry each mark and compares whole lists, so an extra tool
// fails as surely as a missing one, and the failure shows the keys involved. The lists follow
// catalogue order, which will matter once either has more than one key.
TEST(Catalogo, MarcasDescritivasSoOndeCabem) {
    std::vector<QString> sem_origem, segunda;
    for (const auto& f : catalogo()) {
        if (f.catalogo.sem_origem) sem_origem.push_back(f.chave());
        // This mark is a text, so having one at all is what counts here; its exact value is
        // compared in the entry test.
        if (!f.catalogo.segunda_origem.isEmpty()) segunda.push_back(f.chave());
    }
    // The braces build a list of one element, so this fails if a second tool gains the mark or if
    // chave_acesso loses it.
    EXPECT_EQ(sem_origem, std::vector<QString>{"chave_acesso"});
    EXPECT_EQ(segunda, std::vector<QString>{"cruzar_sped"});
}

}  // namespace
