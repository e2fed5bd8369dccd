#pragma once
// Progress of a long operation. Operations send plain messages as before; where they
// know more, they say how far they are (done/total) and under which stage, so the
// screen can show a real bar and the command line a counter. A consumer that only
// takes text still receives the same messages as always.
#include <QString>
#include <functional>
#include <memory>
#include <type_traits>

namespace arquedoc {

struct Andamento {
    QString etapa;   // "2/5 — Ajustando ao limite do tribunal..."; stays while texto changes
    int feito = 0;
    int total = 0;   // 0: nothing to count (an animated bar)
    QString texto;   // the message as the screen shows it; empty when only the stage changed

    // The one line of a status bar: the stage and the message under it.
    QString linha() const;
    // The message a text-only consumer gets: the message, or the stage when it has none.
    QString mensagem() const { return texto.isEmpty() ? etapa : texto; }
};

class Progresso {
public:
    using Texto = std::function<void(const QString&)>;
    using Estruturado = std::function<void(const Andamento&)>;

    Progresso() = default;
    Progresso(std::nullptr_t) {}
    // Any callable taking the message text, as every caller wrote it before.
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, Progresso> && std::is_invocable_v<F, const QString&> &&
                 !std::is_invocable_v<F, const Andamento&>)
    Progresso(F f) {
        if constexpr (std::is_constructible_v<bool, const F&>) {
            if (!static_cast<bool>(f)) return;
        }
        Texto t(std::move(f));
        saida_ = std::make_shared<Estruturado>([t](const Andamento& a) { t(a.mensagem()); });
    }
    static Progresso estruturado(Estruturado f);

    explicit operator bool() const { return saida_ != nullptr; }

    // A plain message, under the current stage.
    void operator()(const QString& texto) const { enviar({etapa_, 0, 0, texto}); }
    // A counted step: "página 16 de 40" with feito 16 and total 40.
    void passo(int feito, int total, const QString& texto) const { enviar({etapa_, feito, total, texto}); }
    void enviar(const Andamento& a) const {
        if (saida_) (*saida_)(a);
    }
    // The progress of one stage of a chain: announces the stage, and every message sent
    // through the result carries it.
    Progresso etapa(const QString& nome) const;
    const QString& etapa_atual() const { return etapa_; }

private:
    std::shared_ptr<const Estruturado> saida_;
    QString etapa_;
};

inline void avisar(const Progresso& progresso, const QString& mensagem) {
    if (progresso) progresso(mensagem);
}

}  // namespace arquedoc
