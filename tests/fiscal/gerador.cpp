/*
 * Builds sample Brazilian fiscal documents as bytes: NF-e, CT-e and NFS-e XML with their events, a
 * SPED text and a zip archive. The XML is put together as strings from templates, taking a few
 * fields from the caller's structs or arguments and constants for the rest. Access keys come from
 * their own functions, so a test can build a document and then an event that points to it by
 * calling the same key function with the same data. Totals are summed in cents from the item texts
 * unless a field overrides them, which lets a test produce a total that disagrees with its items.
 * Field values go into the markup as they are, so text with markup characters must arrive already
 * escaped.
 */
#include "gerador.h"

#include "comum/numeros.h"

namespace teste {

namespace {

// Pads on the left but does not cut: zeros("7", 3) gives "007", while zeros("1234", 3) stays
// "1234" and would lengthen a key built from it.
QString zeros(const QString& s, int n) { return s.rightJustified(n, QChar('0')); }

// Adds in integer cents, so no floating-point rounding reaches the totals. A value that cannot be
// read counts as zero instead of failing. The remainder is padded to two digits: 1005 cents
// becomes "10.05", not "10.5".
QString somar(const std::vector<ItemTeste>& itens) {
    std::int64_t c = 0;
    for (const auto& i : itens) c += arquedoc::ler_centavos(i.valor).value_or(0);
    return QStringLiteral("%1.%2").arg(c / 100).arg(c % 100, 2, 10, QChar('0'));
}

// Same arithmetic as somar, for loose amount texts. An empty list gives "0.00", so a total with
// nothing to add is still a valid amount.
QString somar_textos(const QStringList& valores) {
    std::int64_t c = 0;
    for (const QString& v : valores) c += arquedoc::ler_centavos(v).value_or(0);
    return QStringLiteral("%1.%2").arg(c / 100).arg(c % 100, 2, 10, QChar('0'));
}

}  // namespace

// The fixed parts take 2 + 3 + 9 + 1 + 8 = 23 characters, so uf, aamm and cnpj must supply the
// other 20 (2 + 4 + 14) to reach the 43 that the check digit is computed on. None of the three is
// padded here. An empty modelo counts as "55" so that the key keeps its length. The final
// "12345678" repeats the cNF that NotaTeste::xml writes and must change together with it.
QString chave_de(const QString& uf, const QString& aamm, const QString& cnpj, const QString& modelo, const QString& serie,
                 const QString& numero) {
    const QString k43 = uf + aamm + cnpj + zeros(modelo.isEmpty() ? QStringLiteral("55") : modelo, 2) + zeros(serie, 3) +
                        zeros(numero, 9) + QStringLiteral("1") + QStringLiteral("12345678");
    return k43 + QString::number(arquedoc::digito_chave_acesso(k43));
}

// A filled chave_fixa is used verbatim, with no check of length or digit. The XML takes its Id,
// cDV and chNFe from here, so an override reaches all three.
QString NotaTeste::chave() const { return chave_fixa.isEmpty() ? chave_de(uf, aamm, cnpj, modelo, serie, numero) : chave_fixa; }

// Collects everything inside infNFe in inf, then wraps it in NFe and, when protocolo is set, in
// nfeProc with a protocol. The prefix is expected to include its colon: "nfe:" turns ide into
// nfe:ide, and an empty prefix gives plain names. Element order is fixed by the order of the
// appends, so a new element must be inserted at its place in the layout.
QByteArray NotaTeste::xml() const {
    const QString p = prefixo;
    // All three values go through a single arg call, which substitutes in one pass. A value that
    // happens to contain "%1" is therefore kept as text instead of being taken for a placeholder.
    const auto e = [&](const QString& nome, const QString& valor) {
        return QStringLiteral("<%1%2>%3</%1%2>").arg(p, nome, valor);
    };
    QString inf;
    inf += QStringLiteral("<%1ide>").arg(p) + e(QStringLiteral("cUF"), uf) + e(QStringLiteral("cNF"), QStringLiteral("12345678")) +
           e(QStringLiteral("natOp"), natureza);
    // An empty modelo drops the element altogether, while the key still uses "55". This gives a
    // note whose model can be learned only from its key.
    if (!modelo.isEmpty()) inf += e(QStringLiteral("mod"), modelo);
    inf += e(QStringLiteral("serie"), serie) + e(QStringLiteral("nNF"), numero);
    // The two date fields are independent: a note can carry either one, both, or neither.
    if (!dh_emi.isEmpty()) inf += e(QStringLiteral("dhEmi"), dh_emi);
    if (!d_emi.isEmpty()) inf += e(QStringLiteral("dEmi"), d_emi);
    // cDV is the last character of the key, so it follows chave_fixa as well.
    inf += e(QStringLiteral("tpNF"), QStringLiteral("1")) + e(QStringLiteral("idDest"), QStringLiteral("1")) +
           e(QStringLiteral("cMunFG"), QStringLiteral("3550308")) + e(QStringLiteral("tpImp"), QStringLiteral("1")) +
           e(QStringLiteral("tpEmis"), QStringLiteral("1")) + e(QStringLiteral("cDV"), chave().right(1)) +
           e(QStringLiteral("tpAmb"), QStringLiteral("1")) + e(QStringLiteral("finNFe"), QStringLiteral("1")) +
           e(QStringLiteral("indFinal"), QStringLiteral("0")) + e(QStringLiteral("indPres"), QStringLiteral("1")) +
           e(QStringLiteral("procEmi"), QStringLiteral("0")) + e(QStringLiteral("verProc"), QStringLiteral("1.0")) +
           QStringLiteral("</%1ide>").arg(p);
    inf += QStringLiteral("<%1emit>").arg(p) + e(QStringLiteral("CNPJ"), cnpj) + e(QStringLiteral("xNome"), emitente) +
           QStringLiteral("<%1enderEmit>").arg(p) + e(QStringLiteral("xLgr"), QStringLiteral("RUA DAS FLORES")) +
           e(QStringLiteral("nro"), QStringLiteral("100")) + e(QStringLiteral("xBairro"), QStringLiteral("CENTRO")) +
           e(QStringLiteral("cMun"), QStringLiteral("3550308")) + e(QStringLiteral("xMun"), QStringLiteral("SAO PAULO")) +
           e(QStringLiteral("UF"), QStringLiteral("SP")) + e(QStringLiteral("CEP"), QStringLiteral("01001000")) +
           QStringLiteral("</%1enderEmit>").arg(p) +
           e(QStringLiteral("IE"), QStringLiteral("111111111111")) + e(QStringLiteral("CRT"), QStringLiteral("3")) +
           QStringLiteral("</%1emit>").arg(p);
    inf += QStringLiteral("<%1dest>").arg(p) + e(QStringLiteral("CNPJ"), cnpj_dest) + e(QStringLiteral("xNome"), destinatario) +
           e(QStringLiteral("indIEDest"), QStringLiteral("9")) + QStringLiteral("</%1dest>").arg(p);
    // nItem starts at 1 and follows the order of itens. Items without a prod group still use up a
    // number.
    int n = 0;
    for (const ItemTeste& i : itens) {
        ++n;
        inf += QStringLiteral("<%1det nItem=\"%2\">").arg(p).arg(n);
        // sem_prod removes only the product group. The taxes of the item are still written, and
        // its valor still counts in the totals below.
        if (!i.sem_prod)
            inf += QStringLiteral("<%1prod>").arg(p) + e(QStringLiteral("cProd"), i.codigo) + e(QStringLiteral("cEAN"), QStringLiteral("SEM GTIN")) +
                   e(QStringLiteral("xProd"), i.descricao) + e(QStringLiteral("NCM"), i.ncm) + e(QStringLiteral("CFOP"), i.cfop) +
                   e(QStringLiteral("uCom"), i.unidade) + e(QStringLiteral("qCom"), i.quantidade) +
                   e(QStringLiteral("vUnCom"), QStringLiteral("10.0000000000")) + e(QStringLiteral("vProd"), i.valor) +
                   e(QStringLiteral("cEANTrib"), QStringLiteral("SEM GTIN")) + e(QStringLiteral("uTrib"), i.unidade) +
                   e(QStringLiteral("qTrib"), i.quantidade) + e(QStringLiteral("vUnTrib"), QStringLiteral("10.0000000000")) +
                   e(QStringLiteral("indTot"), QStringLiteral("1")) + QStringLiteral("</%1prod>").arg(p);
        // Both branches open imposto and leave it open for the tax groups that follow; it is
        // closed together with det at the end of the loop. In the ICMS00 branch vICMS stays
        // "18.00" whatever the item is worth, so it agrees with the 18.00 rate only for a valor of
        // 100.00.
        if (i.icms02)
            inf += QStringLiteral("<%1imposto><%1ICMS><%1ICMS02>").arg(p) + e(QStringLiteral("orig"), QStringLiteral("0")) +
                   e(QStringLiteral("CST"), QStringLiteral("02")) + e(QStringLiteral("qBCMono"), QStringLiteral("100.0000")) +
                   e(QStringLiteral("adRemICMS"), QStringLiteral("1.0000")) + e(QStringLiteral("vICMSMono"), QStringLiteral("100.00")) +
                   QStringLiteral("</%1ICMS02></%1ICMS>").arg(p);
        else
        inf += QStringLiteral("<%1imposto><%1ICMS><%1ICMS00>").arg(p) + e(QStringLiteral("orig"), QStringLiteral("0")) +
               e(QStringLiteral("CST"), QStringLiteral("00")) + e(QStringLiteral("modBC"), QStringLiteral("3")) +
               e(QStringLiteral("vBC"), i.valor) + e(QStringLiteral("pICMS"), QStringLiteral("18.00")) +
               e(QStringLiteral("vICMS"), QStringLiteral("18.00")) + QStringLiteral("</%1ICMS00></%1ICMS>").arg(p);
        // An empty CST leaves the whole group out. vPIS is constant, as is vCOFINS in the next
        // group: 1.65 and 7.60 match their rates on a base of 100.00.
        if (!i.cst_pis.isEmpty())
            inf += QStringLiteral("<%1PIS><%1PISAliq>").arg(p) + e(QStringLiteral("CST"), i.cst_pis) + e(QStringLiteral("vBC"), i.valor) +
                   e(QStringLiteral("pPIS"), QStringLiteral("1.6500")) + e(QStringLiteral("vPIS"), QStringLiteral("1.65")) +
                   QStringLiteral("</%1PISAliq></%1PIS>").arg(p);
        if (!i.cst_cofins.isEmpty())
            inf += QStringLiteral("<%1COFINS><%1COFINSAliq>").arg(p) + e(QStringLiteral("CST"), i.cst_cofins) +
                   e(QStringLiteral("vBC"), i.valor) + e(QStringLiteral("pCOFINS"), QStringLiteral("7.6000")) +
                   e(QStringLiteral("vCOFINS"), QStringLiteral("7.60")) + QStringLiteral("</%1COFINSAliq></%1COFINS>").arg(p);
        // Driven by the item alone. The ISTot block further down depends only on tot_v_is, so a
        // test has to set both for the item and the total to agree.
        if (!i.v_is.isEmpty())
            inf += QStringLiteral("<%1IS>").arg(p) + e(QStringLiteral("CSTIS"), QStringLiteral("000")) +
                   e(QStringLiteral("cClassTribIS"), QStringLiteral("000001")) + e(QStringLiteral("vBCIS"), i.valor) +
                   e(QStringLiteral("pIS"), QStringLiteral("10.0000")) + e(QStringLiteral("vIS"), i.v_is) + QStringLiteral("</%1IS>").arg(p);
        // Needs the note to have ibs_cbs on and the item not to opt out with sem_grupo. The totals
        // below skip the same items when adding the tax amounts.
        if (ibs_cbs && !i.sem_grupo) {
            inf += QStringLiteral("<%1IBSCBS>").arg(p) + e(QStringLiteral("CST"), i.rtc_cst) + e(QStringLiteral("cClassTrib"), i.rtc_class);
            // A mono item reuses v_ibs_uf and v_cbs as its single-phase amounts, each written once
            // in gMonoPadrao and once as the item total; v_ibs_mun is ignored. In the ordinary
            // group vIBS is derived: v_ibs_uf "0.10" with v_ibs_mun "0.05" gives "0.15".
            if (i.mono)
                inf += QStringLiteral("<%1gIBSCBSMono><%1gMonoPadrao>").arg(p) + e(QStringLiteral("qBCMono"), QStringLiteral("100.0000")) +
                       e(QStringLiteral("adRemIBS"), QStringLiteral("0.0100")) + e(QStringLiteral("adRemCBS"), QStringLiteral("0.0100")) +
                       e(QStringLiteral("vIBSMono"), i.v_ibs_uf) + e(QStringLiteral("vCBSMono"), i.v_cbs) +
                       QStringLiteral("</%1gMonoPadrao>").arg(p) + e(QStringLiteral("vTotIBSMonoItem"), i.v_ibs_uf) +
                       e(QStringLiteral("vTotCBSMonoItem"), i.v_cbs) + QStringLiteral("</%1gIBSCBSMono>").arg(p);
            else
                inf += QStringLiteral("<%1gIBSCBS>").arg(p) + e(QStringLiteral("vBC"), i.valor) + QStringLiteral("<%1gIBSUF>").arg(p) +
                       e(QStringLiteral("pIBSUF"), QStringLiteral("0.1000")) + e(QStringLiteral("vIBSUF"), i.v_ibs_uf) +
                       QStringLiteral("</%1gIBSUF><%1gIBSMun>").arg(p) + e(QStringLiteral("pIBSMun"), QStringLiteral("0.0000")) +
                       e(QStringLiteral("vIBSMun"), i.v_ibs_mun) + QStringLiteral("</%1gIBSMun>").arg(p) +
                       e(QStringLiteral("vIBS"), somar_textos({i.v_ibs_uf, i.v_ibs_mun})) + QStringLiteral("<%1gCBS>").arg(p) +
                       e(QStringLiteral("pCBS"), QStringLiteral("0.9000")) + e(QStringLiteral("vCBS"), i.v_cbs) +
                       QStringLiteral("</%1gCBS></%1gIBSCBS>").arg(p);
            inf += QStringLiteral("</%1IBSCBS>").arg(p);
        }
        inf += QStringLiteral("</%1imposto></%1det>").arg(p);
    }
    // vBC and vProd are the sum of every item's valor. The ICMS, IPI, PIS and COFINS totals are
    // copied from the note's own fields and not added up from the items, so the caller must keep
    // them in step with the items. vNF falls back to the item sum when v_nf is empty.
    inf += QStringLiteral("<%1total><%1ICMSTot>").arg(p) + e(QStringLiteral("vBC"), somar(itens)) + e(QStringLiteral("vICMS"), v_icms) +
           e(QStringLiteral("vICMSDeson"), QStringLiteral("0.00")) + e(QStringLiteral("vFCP"), QStringLiteral("0.00")) +
           e(QStringLiteral("vBCST"), QStringLiteral("0.00")) + e(QStringLiteral("vST"), QStringLiteral("0.00")) +
           e(QStringLiteral("vFCPST"), QStringLiteral("0.00")) + e(QStringLiteral("vFCPSTRet"), QStringLiteral("0.00")) +
           e(QStringLiteral("vProd"), somar(itens)) + e(QStringLiteral("vFrete"), QStringLiteral("0.00")) +
           e(QStringLiteral("vSeg"), QStringLiteral("0.00")) + e(QStringLiteral("vDesc"), QStringLiteral("0.00")) +
           e(QStringLiteral("vII"), QStringLiteral("0.00")) + e(QStringLiteral("vIPI"), v_ipi) +
           e(QStringLiteral("vIPIDevol"), QStringLiteral("0.00")) + e(QStringLiteral("vPIS"), v_pis) +
           e(QStringLiteral("vCOFINS"), v_cofins) + e(QStringLiteral("vOutro"), QStringLiteral("0.00")) +
           e(QStringLiteral("vNF"), v_nf.isEmpty() ? somar(itens) : v_nf) + QStringLiteral("</%1ICMSTot>").arg(p);
    // The schema puts ISTot before IBSCBSTot.
    if (!tot_v_is.isEmpty()) inf += QStringLiteral("<%1ISTot>").arg(p) + e(QStringLiteral("vIS"), tot_v_is) + QStringLiteral("</%1ISTot>").arg(p);
    if (ibs_cbs) {
        // Ordinary and single-phase amounts are kept apart because they end in different places:
        // uf, mun and cbs feed gIBS and gCBS, the mono lists feed gMono. Adding a mono item to the
        // first three would count it in vIBS or vCBS as well.
        QStringList uf, mun, cbs, ibs_mono, cbs_mono;
        for (const ItemTeste& i : itens) {
            // Such an item wrote no IBSCBS group, so its amounts must not reach the tax totals.
            // Its valor is still part of vBCIBSCBS, which sums all items.
            if (i.sem_grupo) continue;
            if (i.mono) {
                ibs_mono << i.v_ibs_uf;
                cbs_mono << i.v_cbs;
            } else {
                uf << i.v_ibs_uf;
                mun << i.v_ibs_mun;
                cbs << i.v_cbs;
            }
        }
        // uf + mun joins the two lists, so vIBS is the sum over both: state amounts 0.10 and 0.20
        // with municipal 0.05 and 0.00 give "0.35". A filled tot_v_ibs or tot_v_cbs replaces only
        // that total and leaves vIBSUF and vIBSMun computed, which is how a mismatch between total
        // and items is produced.
        inf += QStringLiteral("<%1IBSCBSTot>").arg(p) + e(QStringLiteral("vBCIBSCBS"), somar(itens)) +
               QStringLiteral("<%1gIBS><%1gIBSUF>").arg(p) + e(QStringLiteral("vDif"), QStringLiteral("0.00")) +
               e(QStringLiteral("vDevTrib"), QStringLiteral("0.00")) + e(QStringLiteral("vIBSUF"), somar_textos(uf)) +
               QStringLiteral("</%1gIBSUF><%1gIBSMun>").arg(p) + e(QStringLiteral("vDif"), QStringLiteral("0.00")) +
               e(QStringLiteral("vDevTrib"), QStringLiteral("0.00")) + e(QStringLiteral("vIBSMun"), somar_textos(mun)) +
               QStringLiteral("</%1gIBSMun>").arg(p) +
               e(QStringLiteral("vIBS"), tot_v_ibs.isEmpty() ? somar_textos(uf + mun) : tot_v_ibs) +
               e(QStringLiteral("vCredPres"), QStringLiteral("0.00")) + e(QStringLiteral("vCredPresCondSus"), QStringLiteral("0.00")) +
               QStringLiteral("</%1gIBS><%1gCBS>").arg(p) + e(QStringLiteral("vDif"), QStringLiteral("0.00")) +
               e(QStringLiteral("vDevTrib"), QStringLiteral("0.00")) +
               e(QStringLiteral("vCBS"), tot_v_cbs.isEmpty() ? somar_textos(cbs) : tot_v_cbs) +
               e(QStringLiteral("vCredPres"), QStringLiteral("0.00")) + e(QStringLiteral("vCredPresCondSus"), QStringLiteral("0.00")) +
               QStringLiteral("</%1gCBS>").arg(p);
        // Written only when at least one mono item contributed. Both mono lists grow together, so
        // testing one is enough.
        if (!ibs_mono.isEmpty())
            inf += QStringLiteral("<%1gMono>").arg(p) + e(QStringLiteral("vIBSMono"), somar_textos(ibs_mono)) +
                   e(QStringLiteral("vCBSMono"), somar_textos(cbs_mono)) + e(QStringLiteral("vIBSMonoReten"), QStringLiteral("0.00")) +
                   e(QStringLiteral("vCBSMonoReten"), QStringLiteral("0.00")) + e(QStringLiteral("vIBSMonoRet"), QStringLiteral("0.00")) +
                   e(QStringLiteral("vCBSMonoRet"), QStringLiteral("0.00")) + QStringLiteral("</%1gMono>").arg(p);
        inf += QStringLiteral("</%1IBSCBSTot>").arg(p);
    }
    inf += QStringLiteral("</%1total>").arg(p);
    inf += QStringLiteral("<%1transp>").arg(p) + e(QStringLiteral("modFrete"), QStringLiteral("9")) + QStringLiteral("</%1transp>").arg(p);
    // Uses the same fallback as vNF, so the payment always equals the note total, even an
    // overridden one.
    inf += QStringLiteral("<%1pag><%1detPag>").arg(p) + e(QStringLiteral("tPag"), QStringLiteral("01")) +
           e(QStringLiteral("vPag"), v_nf.isEmpty() ? somar(itens) : v_nf) + QStringLiteral("</%1detPag></%1pag>").arg(p);

    // With a prefix, the final colon is cut to form the declaration: "nfe:" gives xmlns:nfe.
    // Without one, the default namespace is declared.
    const QString ns = p.isEmpty() ? QStringLiteral("xmlns=\"http://www.portalfiscal.inf.br/nfe\"")
                                   : QStringLiteral("xmlns:%1=\"http://www.portalfiscal.inf.br/nfe\"").arg(p.chopped(1));
    // The namespace is put on NFe only when there is no prefix. With a prefix the second argument
    // is empty and the tag keeps a blank before ">", as in "<nfe:NFe >"; the branch without
    // protocol searches for exactly that text. inf is joined after the substitution, so its
    // contents are not scanned for placeholders.
    QString nfe = QStringLiteral("<%1NFe %2><%1infNFe versao=\"4.00\" Id=\"NFe%3\">").arg(p, p.isEmpty() ? ns : QString(), chave()) + inf +
                  QStringLiteral("</%1infNFe></%1NFe>").arg(p);
    QString corpo;
    if (protocolo) {
        // Here nfeProc declares the namespace for the whole tree, so the copy on NFe is removed.
        // The search text includes the leading blank and must match the declaration character for
        // character. With a prefix there is nothing to remove, and the replace leaves nfe as it
        // was.
        corpo = QStringLiteral("<%1nfeProc versao=\"4.00\" %2>").arg(p, ns) + nfe.replace(QStringLiteral(" xmlns=\"http://www.portalfiscal.inf.br/nfe\""), QString()) +
                QStringLiteral("<%1protNFe versao=\"4.00\"><%1infProt>").arg(p) + e(QStringLiteral("tpAmb"), QStringLiteral("1")) +
                e(QStringLiteral("verAplic"), QStringLiteral("SP_NFE_PL009_V4")) + e(QStringLiteral("chNFe"), chave()) +
                e(QStringLiteral("dhRecbto"), QStringLiteral("2024-03-15T10:21:00-03:00")) +
                e(QStringLiteral("nProt"), QStringLiteral("135240000000001")) + e(QStringLiteral("cStat"), c_stat) +
                e(QStringLiteral("xMotivo"), QStringLiteral("Autorizado o uso da NF-e")) + QStringLiteral("</%1infProt></%1protNFe>").arg(p);
        if (canc_nfe) corpo += QStringLiteral("<%1retCancNFe><%1cancNFe/></%1retCancNFe>").arg(p);
        // Embedded XML goes in as the last child of nfeProc, and only when protocolo is set. It
        // must come without an XML declaration, since that is allowed only at the start of a
        // document; sem_declaracao strips it from the output of the other builders.
        corpo += QString::fromUtf8(embutido);
        corpo += QStringLiteral("</%1nfeProc>").arg(p);
    } else {
        // Without nfeProc, NFe is the root and has to declare the prefix itself. The blank left in
        // the tag above is what makes it findable.
        if (!p.isEmpty()) nfe.replace(QStringLiteral("<%1NFe >").arg(p), QStringLiteral("<%1NFe %2>").arg(p, ns));
        corpo = nfe;
    }
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + corpo).toUtf8();
}

// Only the type, the key and cStat vary: cStat is 135 when registrado is true and 573 otherwise.
// The descriptions keep their cancellation and registration wording for any tipo and either
// outcome, so a reader of this XML has to go by tpEvento and cStat.
QByteArray evento_nfe(const QString& chave, const QString& tipo, bool registrado) {
    // The "01" that ends the Id is passed as an argument because QString reads up to two digits
    // after "%": written in the template, "%101" would be taken as placeholder 10 followed by "1".
    // The Id becomes "ID", the type, the key and "01".
    const QString s = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
        "<evento versao=\"1.00\"><infEvento Id=\"ID%2%1%4\"><cOrgao>35</cOrgao><tpAmb>1</tpAmb>"
        "<CNPJ>12345678000195</CNPJ><chNFe>%1</chNFe><dhEvento>2024-03-16T08:00:00-03:00</dhEvento>"
        "<tpEvento>%2</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
        "<detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>"
        "<xJust>Erro na digitacao dos dados da nota</xJust></detEvento></infEvento></evento>"
        "<retEvento versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao>"
        "<cStat>%3</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>%1</chNFe>"
        "<tpEvento>%2</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2024-03-16T08:00:05-03:00</dhRegEvento>"
        "<nProt>135240000000002</nProt></infEvento></retEvento></procEventoNFe>")
                        .arg(chave, tipo, registrado ? QStringLiteral("135") : QStringLiteral("573"), QStringLiteral("01"));
    return s.toUtf8();
}

// The literals give 29 and 8 characters and the number exactly 6, which makes 43 before the check
// digit. right(6) keeps that length for longer numbers: "1234567" becomes "234567", so numbers
// that share their last six digits also share a key.
QString chave_cte(const QString& numero) {
    const QString k43 = QStringLiteral("35240411222333000181570010000") + zeros(numero, 6).right(6) + QStringLiteral("18765432");
    return k43.left(43) + QString::number(arquedoc::digito_chave_acesso(k43.left(43)));
}

// Lets one builder's output be nested in another's, for instance as embutido. The declaration is
// recognised only at the very first byte; without it, or without a closing "?>", the input is
// returned unchanged. The 2 skips the "?>" itself.
QByteArray sem_declaracao(const QByteArray& xml) {
    const qsizetype fim = xml.startsWith("<?xml") ? xml.indexOf("?>") : -1;
    return fim < 0 ? xml : xml.mid(fim + 2);
}

// tipo "110111" selects the cancellation detail and any other value the correction letter, while
// tpEvento always shows the tipo given. cStat is 135 or 218 depending on registrado. Unlike the
// NF-e event, the Id holds only type and key, with no sequence at the end.
QByteArray evento_cte(const QString& chave, const QString& tipo, bool registrado) {
    const QString det = tipo == u"110111"
                            ? QStringLiteral("<evCancCTe><descEvento>Cancelamento</descEvento><nProt>135240000000009</nProt>"
                                             "<xJust>Erro no valor da prestacao</xJust></evCancCTe>")
                            : QStringLiteral("<evCCeCTe><descEvento>Carta de Correcao</descEvento><infCorrecao>"
                                             "<grupoAlterado>ide</grupoAlterado><campoAlterado>natOp</campoAlterado>"
                                             "<valorAlterado>FRETE</valorAlterado></infCorrecao></evCCeCTe>");
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<procEventoCTe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/cte\"><eventoCTe versao=\"4.00\">"
               "<infEvento Id=\"ID%2%1\"><cOrgao>35</cOrgao><tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ>"
               "<chCTe>%1</chCTe><dhEvento>2024-04-03T09:00:00-03:00</dhEvento><tpEvento>%2</tpEvento>"
               "<nSeqEvento>1</nSeqEvento><detEvento versaoEvento=\"4.00\">%4</detEvento></infEvento></eventoCTe>"
               "<retEventoCTe versao=\"4.00\"><infEvento><tpAmb>1</tpAmb><verAplic>SP-CTe</verAplic><cOrgao>35</cOrgao>"
               "<cStat>%3</cStat><xMotivo>Evento registrado e vinculado ao CT-e</xMotivo><chCTe>%1</chCTe>"
               "<tpEvento>%2</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2024-04-03T09:00:05-03:00</dhRegEvento>"
               "<nProt>135240000000010</nProt></infEvento></retEventoCTe></procEventoCTe>")
        .arg(chave, tipo, registrado ? QStringLiteral("135") : QStringLiteral("218"), det)
        .toUtf8();
}

// The key is derived from numero through chave_cte, so an event for this document needs chave_cte
// called with the same numero. valor fills both vTPrest and vRec. embutido becomes the last child
// of cteProc, after the protocol, and must carry no XML declaration. The issuer CNPJ is the one
// fixed inside chave_cte, so the two must be changed together.
QByteArray cte(const QString& numero, const QString& valor, const QString& chave_nfe, const QString& c_stat,
               const QByteArray& embutido) {
    const QString chave = chave_cte(numero);
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<cteProc xmlns=\"http://www.portalfiscal.inf.br/cte\" versao=\"4.00\"><CTe><infCte versao=\"4.00\" Id=\"CTe%1\">"
               "<ide><cUF>35</cUF><cCT>87654321</cCT><CFOP>5353</CFOP><natOp>PRESTACAO DE SERVICO DE TRANSPORTE</natOp>"
               "<mod>57</mod><serie>1</serie><nCT>%2</nCT><dhEmi>2024-04-02T14:00:00-03:00</dhEmi></ide>"
               "<emit><CNPJ>11222333000181</CNPJ><IE>123456789</IE><xNome>TRANSPORTADORA RAPIDA LTDA</xNome></emit>"
               "<rem><CNPJ>12345678000195</CNPJ><xNome>EMPRESA EMITENTE LTDA</xNome></rem>"
               "<vPrest><vTPrest>%3</vTPrest><vRec>%3</vRec></vPrest>"
               "<infCTeNorm><infCarga><vCarga>5000.00</vCarga></infCarga>"
               "<infDoc><infNFe><chave>%4</chave></infNFe></infDoc></infCTeNorm>"
               "</infCte></CTe><protCTe versao=\"4.00\"><infProt><chCTe>%1</chCTe><cStat>%5</cStat></infProt></protCTe>"
               "%6</cteProc>")
        .arg(chave, numero, valor, chave_nfe, c_stat, QString::fromUtf8(embutido))
        .toUtf8();
}

namespace {

// Returns one CompNfse without declaration or namespace, so it can serve as a root or be repeated
// in a list. Most optional amounts are dropped when empty, but BaseCalculo falls back to
// valor_servicos and Aliquota is written even if empty. numero appears both in the Id and in
// Numero.
QString comp_abrasf(const NfseTeste& n) {
    QString s = QStringLiteral("<CompNfse><Nfse versao=\"2.04\"><InfNfse Id=\"nfse%1\"><Numero>%1</Numero>"
                               "<CodigoVerificacao>ABCD1234</CodigoVerificacao><DataEmissao>%2</DataEmissao>"
                               "<ValoresNfse><BaseCalculo>%3</BaseCalculo><Aliquota>%4</Aliquota>")
                    .arg(n.numero, n.data, n.base.isEmpty() ? n.valor_servicos : n.base, n.aliquota);
    if (!n.valor_iss.isEmpty()) s += QStringLiteral("<ValorIss>%1</ValorIss>").arg(n.valor_iss);
    if (!n.valor_liquido.isEmpty()) s += QStringLiteral("<ValorLiquidoNfse>%1</ValorLiquidoNfse>").arg(n.valor_liquido);
    s += QStringLiteral("</ValoresNfse><PrestadorServico><IdentificacaoPrestador><CpfCnpj><Cnpj>%1</Cnpj></CpfCnpj>"
                        "</IdentificacaoPrestador><RazaoSocial>%2</RazaoSocial></PrestadorServico>"
                        "<DeclaracaoPrestacaoServico><InfDeclaracaoPrestacaoServico><Rps><IdentificacaoRps><Numero>77</Numero>"
                        "</IdentificacaoRps></Rps><Servico><Valores><ValorServicos>%3</ValorServicos>")
             .arg(n.cnpj, n.razao, n.valor_servicos);
    if (!n.irrf.isEmpty()) s += QStringLiteral("<ValorIr>%1</ValorIr>").arg(n.irrf);
    // The retained amount goes inside Valores and the IssRetido flag after it. Each has its own
    // field, so a test can give one without the other or make them disagree.
    if (!n.valor_iss_retido.isEmpty()) s += QStringLiteral("<ValorIssRetido>%1</ValorIssRetido>").arg(n.valor_iss_retido);
    s += QStringLiteral("</Valores>");
    if (!n.iss_retido_flag.isEmpty()) s += QStringLiteral("<IssRetido>%1</IssRetido>").arg(n.iss_retido_flag);
    if (!n.item.isEmpty()) s += QStringLiteral("<ItemListaServico>%1</ItemListaServico>").arg(n.item);
    s += QStringLiteral("<Discriminacao>Consultoria contabil</Discriminacao></Servico><Tomador><IdentificacaoTomador>"
                        "<CpfCnpj><Cnpj>%1</Cnpj></CpfCnpj></IdentificacaoTomador>"
                        "<RazaoSocial>EMPRESA TOMADORA</RazaoSocial></Tomador></InfDeclaracaoPrestacaoServico>"
                        "</DeclaracaoPrestacaoServico></InfNfse></Nfse>")
             .arg(n.cnpj_tomador);
    // The cancellation sits beside Nfse inside the same CompNfse and repeats the number and the
    // issuer's CNPJ, which tie it to the note.
    if (n.cancelada)
        s += QStringLiteral("<NfseCancelamento versao=\"2.04\"><Confirmacao Id=\"canc%1\"><Pedido><InfPedidoCancelamento>"
                            "<IdentificacaoNfse><Numero>%1</Numero><CpfCnpj><Cnpj>%2</Cnpj></CpfCnpj>"
                            "<CodigoMunicipio>3550308</CodigoMunicipio></IdentificacaoNfse><CodigoCancelamento>1"
                            "</CodigoCancelamento></InfPedidoCancelamento></Pedido><DataHora>2024-05-11T10:00:00</DataHora>"
                            "</Confirmacao></NfseCancelamento>")
                 .arg(n.numero, n.cnpj);
    return s + QStringLiteral("</CompNfse>");
}

// Returns a bare NFSe element that declares its own namespace, so it works both as a root and
// inside a list. data must be a date and time with no offset, because "-03:00" is appended:
// "2024-05-10T10:00:00" gives that text plus the offset in dhProc and dhEmi, and its first ten
// characters, "2024-05-10", in dCompet. The field base is not used here; vBC takes valor_servicos.
QString nfse_nac(const NfseTeste& n) {
    // The first arg call fills %1 to %9 and the second %10 to %12, since each call takes the
    // lowest placeholders left. Inserting or removing one shifts this split. Text from the first
    // call is scanned again by the second, so those values must not contain a "%" followed by a
    // digit. The default ISS of 50.00 fits the fixed 5.00 rate for a service value of 1000.00.
    return QStringLiteral(
               "<NFSe versao=\"1.00\" xmlns=\"http://www.sped.fazenda.gov.br/nfse\"><infNFSe Id=\"NFS%8\">"
               "<xLocEmi>Sao Paulo</xLocEmi><xLocPrestacao>Sao Paulo</xLocPrestacao><nNFSe>%1</nNFSe>"
               "<cLocIncid>3550308</cLocIncid><xLocIncid>Sao Paulo</xLocIncid><xTribNac>Consultoria</xTribNac>"
               "<verAplic>1.0</verAplic><ambGer>2</ambGer><tpEmis>1</tpEmis><procEmi>1</procEmi><cStat>100</cStat>"
               "<dhProc>%2-03:00</dhProc><nDFSe>123456</nDFSe>"
               "<emit><CNPJ>%3</CNPJ><IM>12345</IM><xNome>%4</xNome><enderNac><xLgr>RUA A</xLgr><nro>1</nro>"
               "<xBairro>CENTRO</xBairro><cMun>3550308</cMun><UF>SP</UF><CEP>01001000</CEP></enderNac></emit>"
               "<valores><vCalcDR>0.00</vCalcDR><vBC>%5</vBC><pAliqAplic>5.00</pAliqAplic><vISSQN>%9</vISSQN>"
               "<vTotalRet>0.00</vTotalRet><vLiq>%6</vLiq></valores>"
               "<DPS versao=\"1.00\"><infDPS Id=\"DPS355030811222333000181000010000000000000077\"><tpAmb>2</tpAmb>"
               "<dhEmi>%2-03:00</dhEmi><verAplic>1.0</verAplic><serie>1</serie><nDPS>77</nDPS><dCompet>%7</dCompet>"
               "<tpEmit>1</tpEmit><cLocEmi>3550308</cLocEmi><prest><CNPJ>%3</CNPJ></prest>"
               "<toma><CNPJ>%10</CNPJ><xNome>EMPRESA TOMADORA</xNome></toma>"
               "<serv><cServ><cTribNac>%11</cTribNac><xDescServ>Consultoria</xDescServ></cServ></serv>"
               "<valores><vServPrest><vServ>%5</vServ></vServPrest><trib><tribMun><tribISSQN>1</tribISSQN>"
               "<tpRetISSQN>%12</tpRetISSQN></tribMun></trib></valores></infDPS></DPS></infNFSe></NFSe>")
        .arg(n.numero, n.data, n.cnpj, n.razao, n.valor_servicos, n.valor_liquido, n.data.left(10), chave_nfse_nacional(n),
             n.valor_iss.isEmpty() ? QStringLiteral("50.00") : n.valor_iss)
        .arg(n.cnpj_tomador, n.item.isEmpty() ? QStringLiteral("010101") : n.item,
             n.tp_ret.isEmpty() ? QStringLiteral("1") : n.tp_ret);
}

}  // namespace

// One note gives a CompNfse root with no namespace. Any other count, zero included, gives the
// response wrapper, whose default namespace also covers the notes inside it. Readers are thus
// exercised with both qualified and unqualified names.
QByteArray nfse_abrasf(const std::vector<NfseTeste>& notas) {
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    if (notas.size() == 1) return (s + comp_abrasf(notas.front())).toUtf8();
    s += QStringLiteral("<ConsultarNfseServicoPrestadoResposta xmlns=\"http://www.abrasf.org.br/nfse.xsd\"><ListaNfse>");
    for (const auto& n : notas) s += comp_abrasf(n);
    s += QStringLiteral("</ListaNfse></ConsultarNfseServicoPrestadoResposta>");
    return s.toUtf8();
}

// Year and month are cut from data by position, so it must start like "2024-05-10", which gives
// "2405". The final digit is a constant and not computed from the rest, unlike in chave_de. cnpj
// is used without padding.
QString chave_nfse_nacional(const NfseTeste& n) {
    // Municipality, environment, kind of registration, CNPJ, number, year and month, code, digit.
    return QStringLiteral("3550308") + QStringLiteral("2") + QStringLiteral("2") + n.cnpj + zeros(n.numero, 13) +
           n.data.mid(2, 2) + n.data.mid(5, 2) + QStringLiteral("12345678") + QStringLiteral("9");
}

// codigo is used as an element name, so it has to begin with a letter. mid(1) drops that letter
// for the Ids: "e101101" gives "101101", followed by "001" to match nPedRegEvento.
QByteArray evento_nfse_nacional(const QString& chave, const QString& codigo, bool registrado) {
    const QString ped = QStringLiteral(
                            "<pedRegEvento versao=\"1.00\"><infPedReg Id=\"PRE%1%2\"><tpAmb>2</tpAmb>"
                            "<verAplic>1.0</verAplic><dhEvento>2024-05-12T08:00:00-03:00</dhEvento>"
                            "<CNPJAutor>11222333000181</CNPJAutor><chNFSe>%1</chNFSe><nPedRegEvento>001</nPedRegEvento>"
                            "<%3><xDesc>Cancelamento de NFS-e</xDesc><cMotivo>1</cMotivo><xMotivo>Erro na emissao</xMotivo>"
                            "</%3></infPedReg></pedRegEvento>")
                            .arg(chave, codigo.mid(1) + QStringLiteral("001"), codigo);
    const QString ns = QStringLiteral("xmlns=\"http://www.sped.fazenda.gov.br/nfse\"");
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // A registered event wraps the request in evento, which declares the namespace for both.
    // Otherwise the request is the root and must declare it, so the attribute is added to its
    // opening tag; the search text has to stay identical to the start of the template above. The
    // replace works on a copy because ped is const.
    if (registrado)
        s += QStringLiteral("<evento versao=\"1.00\" %1><infEvento Id=\"EVT%2%3\"><verAplic>SefinNac</verAplic>"
                            "<ambGer>2</ambGer><nSeqEvento>1</nSeqEvento><dhProc>2024-05-12T08:00:03-03:00</dhProc>"
                            "<nDFe>987</nDFe>%4</infEvento></evento>")
                 .arg(ns, chave, codigo.mid(1) + QStringLiteral("001"), ped);
    else
        s += QString(ped).replace(QStringLiteral("<pedRegEvento versao=\"1.00\">"),
                                  QStringLiteral("<pedRegEvento versao=\"1.00\" %1>").arg(ns));
    return s.toUtf8();
}

QByteArray nfse_nacional(const NfseTeste& n) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + nfse_nac(n)).toUtf8();
}

// Uses the wrapper even for a single note, unlike nfse_abrasf. ListaNFSe itself has no namespace;
// each NFSe inside declares its own.
QByteArray nfse_nacional_lista(const std::vector<NfseTeste>& notas) {
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListaNFSe>");
    for (const auto& n : notas) s += nfse_nac(n);
    return (s + QStringLiteral("</ListaNFSe>")).toUtf8();
}

}  // namespace teste

#include <QFile>
#include <map>
#include <stdexcept>
#include <zip.h>

namespace teste {

// Takes the body lines and adds the closing line of each block, the whole of block 9 and the line
// counts. corpo must therefore come without those lines, and with the lines of a block kept
// together, since a block that reappears later would be closed twice. por_codigo gathers how often
// each record code occurs, for the 9900 lines.
QByteArray sped_de(const QStringList& corpo) {
    QStringList linhas;
    std::map<QString, int> por_codigo;
    QString bloco;
    int no_bloco = 0;
    // Runs whenever the block letter changes and once more after the loop for the last block.
    // Before the first line bloco is still empty, so the call does nothing.
    const auto fechar = [&] {
        if (bloco.isEmpty()) return;
        linhas << QStringLiteral("|%1990|%2|").arg(bloco).arg(no_bloco + 1);
        ++por_codigo[bloco + QStringLiteral("990")];
    };
    for (const QString& l : corpo) {
        // A line starts with a bar, so section 0 is empty and section 1 is the record code:
        // "|C100|0|" gives "C100", whose first character "C" names the block.
        const QString codigo = l.section(QChar('|'), 1, 1);
        if (codigo.left(1) != bloco) {
            fechar();
            bloco = codigo.left(1);
            no_bloco = 0;
        }
        linhas << l;
        ++no_bloco;
        ++por_codigo[codigo];
    }
    fechar();
    por_codigo[QStringLiteral("9001")] = 1;
    por_codigo[QStringLiteral("9990")] = 1;
    por_codigo[QStringLiteral("9999")] = 1;
    // Each code gets one 9900 line, including 9900 itself. The right side is evaluated before the
    // left inserts the new key (the rule since C++17), so the + 1 stands for that key. With codes
    // 0000, 0001 and 0990 in the body plus 9001, 9990 and 9999, the size is 6 and the value 7,
    // which is also the number of lines the loop below writes.
    por_codigo[QStringLiteral("9900")] = int(por_codigo.size()) + 1;
    QStringList nove{QStringLiteral("|9001|0|")};
    for (const auto& [c, n] : por_codigo) nove << QStringLiteral("|9900|%1|%2|").arg(c).arg(n);
    // Must be computed before 9990 and 9999 are appended, as the + 2 stands for them. In the
    // example above there are 3 body lines and 1 + 7 in nove, so the total is 3 + 8 + 2 = 13.
    const int total = int(linhas.size() + nove.size() + 2);
    // Counts the lines of block 9 including this one and 9999: 8 + 2 = 10 in the same example.
    nove << QStringLiteral("|9990|%1|").arg(nove.size() + 2);
    nove << QStringLiteral("|9999|%1|").arg(total);
    linhas << nove;
    QByteArray r;
    // Each line ends in CRLF, the last one too. The text is encoded in Latin-1, so characters
    // outside that set are lost.
    for (const QString& l : linhas) r += l.toLatin1() + "\r\n";
    return r;
}

// Writes the entries to caminho and throws std::runtime_error with the name of the libzip step
// that failed. An existing archive at that path is emptied first, not extended.
void criar_zip(const QString& caminho, const std::vector<std::pair<QString, QByteArray>>& entradas) {
    int erro = 0;
    zip_t* z = zip_open(QFile::encodeName(caminho).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) throw std::runtime_error("zip_open");
    // libzip does not copy a buffer given to zip_source_buffer with a final 0; it reads it when
    // the archive is closed. Holding the QByteArrays here keeps the bytes alive until zip_close,
    // so this vector must not be moved into the loop.
    std::vector<QByteArray> guardados;
    guardados.reserve(entradas.size());
    for (const auto& [nome, dados] : entradas) {
        guardados.push_back(dados);
        zip_source_t* s = zip_source_buffer(z, guardados.back().constData(), zip_uint64_t(guardados.back().size()), 0);
        // On success the archive takes over the source; on failure it still belongs to the caller
        // and has to be freed here, which is harmless if it is null. zip_discard then drops the
        // archive without writing it. Because of the overwrite flag, a repeated name replaces the
        // earlier entry instead of failing.
        if (!s || zip_file_add(z, nome.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(s);
            zip_discard(z);
            throw std::runtime_error("zip_file_add");
        }
    }
    // The data is actually read and written in this call, so errors such as a full disk appear
    // only here, and its result must be checked.
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
}

}  // namespace teste
