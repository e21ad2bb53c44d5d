// A página da loja: um cartão por caixa, vivo pelo /eventos. Tudo o que vem do
// broker entra como texto (textContent), nunca como HTML.
'use strict';
(() => {
  const JANELA_S = 600; // o gráfico mostra os últimos 10 minutos
  const SVG = 'http://www.w3.org/2000/svg';

  // Cada estado com a classe (a cor) e um ícone: a cor nunca está sozinha.
  const ESTADOS = {
    'Estável': { classe: 'estavel', icone: [['path', { d: 'M4 12.5l5 5L20 6.5' }]] },
    'Oscilando': { classe: 'oscilando', icone: [['path', { d: 'M2 12c2.5-6 5-6 7.5 0s5 6 7.5 0 3.5-4 5-4' }]] },
    'Sobrecarga': { classe: 'sobrecarga', icone: [['path', { d: 'M12 3L22 20H2Z M12 9v5 M12 17.2v.1' }]] },
    'Falha': { classe: 'falha', icone: [['circle', { cx: 12, cy: 12, r: 9 }], ['path', { d: 'M8.5 8.5l7 7M15.5 8.5l-7 7' }]] },
    'Sem balança': { classe: 'sem-balanca', icone: [['circle', { cx: 12, cy: 12, r: 9 }], ['path', { d: 'M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.8.4-1 .9-1 1.7M12 16.8v.1' }]] },
    'Desligado': { classe: 'desligado', icone: [['path', { d: 'M12 3v8 M6.3 7a8 8 0 1 0 11.4 0' }]] },
  };
  const RELOGIO = [['circle', { cx: 12, cy: 12, r: 9 }], ['path', { d: 'M12 7v5l3 3' }]];
  const NOMES_DA_SAUDE = {
    porta: 'Porta', dispositivo: 'Dispositivo', aberta: 'Porta aberta', leituras: 'Leituras',
    falhas: 'Falhas', ultima_ms: 'Última leitura há (ms)', versao: 'Versão do ZELQ',
    peso_minimo: 'Peso mínimo (kg)', intervalo: 'Intervalo (s)', execucao: 'Execução',
  };

  const $ = (id) => document.getElementById(id);
  const caixas = new Map(); // nome -> { nome, d, pontos, el, ... }
  const sujos = new Set();
  let relogio = { servidorMs: Date.now(), perf: performance.now() };
  let broker = null;
  let conectada = false;
  let agendado = false;
  let desenhada = false;
  let detalhe = null; // o nome do caixa aberto
  let detalhePedido = -Infinity; // quando o detalhe foi pedido (performance.now)

  const agoraMs = () => relogio.servidorMs + (performance.now() - relogio.perf);

  function elemento(tag, classe, pai) {
    const e = document.createElement(tag);
    if (classe) e.className = classe;
    if (pai) pai.appendChild(e);
    return e;
  }

  function icone(partes) {
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('aria-hidden', 'true');
    for (const [tag, atributos] of partes) {
      const p = document.createElementNS(SVG, tag);
      for (const [nome, valor] of Object.entries(atributos)) p.setAttribute(nome, valor);
      svg.appendChild(p);
    }
    return svg;
  }

  function duracao(ms) {
    const s = Math.max(0, Math.round(ms / 1000));
    if (s < 60) return `${s} s`;
    if (s < 3600) return `${Math.floor(s / 60)} min`;
    return `${Math.floor(s / 3600)} h ${Math.floor((s % 3600) / 60)} min`;
  }

  function criar(nome) {
    const el = elemento('article', 'caixa');
    el.tabIndex = 0;
    el.setAttribute('role', 'button');
    const c = { nome, el, pontos: [], estado: null };
    c.titulo = elemento('h2', '', el);
    c.titulo.textContent = nome;
    c.estadoEl = elemento('div', 'estado', el);
    c.palavra = elemento('span', '', c.estadoEl);
    c.peso = elemento('div', 'peso', el);
    c.atraso = elemento('div', 'atraso', el);
    c.atraso.appendChild(icone(RELOGIO));
    c.atrasoTexto = elemento('span', '', c.atraso);
    c.idade = elemento('div', 'idade', el);
    c.falhas = elemento('div', 'falhas', el);
    c.grafico = document.createElementNS(SVG, 'svg');
    c.grafico.setAttribute('class', 'grafico');
    c.grafico.setAttribute('viewBox', `0 0 ${JANELA_S} 100`);
    c.grafico.setAttribute('preserveAspectRatio', 'none');
    c.grafico.setAttribute('aria-hidden', 'true');
    c.linha = document.createElementNS(SVG, 'path');
    c.grafico.appendChild(c.linha);
    el.appendChild(c.grafico);
    el.addEventListener('click', () => abrir(nome));
    el.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        abrir(nome);
      }
    });
    filtrarUm(c, filtroAtual());
    return c;
  }

  // [s0, g0, ds1, g1, …]: o primeiro segundo inteiro, os outros pela diferença; gramas ou null.
  function decodificar(lista) {
    const pontos = [];
    let s = 0;
    for (let i = 0; i + 1 < lista.length; i += 2) {
      s = i === 0 ? lista[0] : s + lista[i];
      pontos.push([s, lista[i + 1]]);
    }
    return pontos;
  }

  function juntar(pontos, novos) {
    for (const p of novos) {
      const ultimo = pontos[pontos.length - 1];
      if (ultimo && ultimo[0] === p[0]) pontos[pontos.length - 1] = p;
      else if (!ultimo || p[0] > ultimo[0]) pontos.push(p);
    }
  }

  function aparar(c, agoraS) {
    let i = 0;
    while (i < c.pontos.length && c.pontos[i][0] < agoraS - JANELA_S) i++;
    if (i) c.pontos.splice(0, i);
  }

  function receber(ev) {
    relogio = { servidorMs: ev.agora_ms, perf: performance.now() };
    if (ev.loja !== undefined) $('loja').textContent = ev.loja;
    if (ev.broker) broker = ev.broker;
    if (ev.tudo) {
      const nomes = new Set(ev.caixas.map((d) => d.caixa));
      for (const [nome, c] of caixas) {
        if (!nomes.has(nome)) {
          c.el.remove();
          caixas.delete(nome);
          sujos.delete(c);
        }
      }
    }
    for (const d of ev.caixas) {
      let c = caixas.get(d.caixa);
      if (!c) {
        c = criar(d.caixa);
        caixas.set(d.caixa, c);
      }
      const novos = decodificar(d.pontos);
      if (ev.tudo) c.pontos = novos;
      else juntar(c.pontos, novos);
      c.d = d;
      c.leituraEm = d.idade_leitura_ms === null ? null : ev.agora_ms - d.idade_leitura_ms;
      c.noticiaEm = ev.agora_ms - d.idade_noticia_ms;
      sujos.add(c);
      if (detalhe === d.caixa) pedirDetalhe();
    }
    pedirDesenho();
  }

  function pedirDesenho() {
    if (agendado) return;
    agendado = true;
    requestAnimationFrame(desenhar);
  }

  function desenhar() {
    agendado = false;
    const agora = agoraMs();
    for (const c of sujos) desenharCaixa(c, agora);
    sujos.clear();
    ordenar();
    resumir();
    avisar();
    if (!desenhada && conectada) {
      desenhada = true;
      performance.mark('zelq-desenhada');
      document.body.dataset.pronta = '1';
    }
  }

  function desenharCaixa(c, agora) {
    const d = c.d;
    const e = ESTADOS[d.estado] || ESTADOS['Falha'];
    c.el.className = `caixa ${e.classe}${d.atrasado ? ' atrasado' : ''}`;
    c.el.dataset.estado = d.estado;
    if (c.estado !== d.estado) {
      if (c.iconeEl) c.iconeEl.remove();
      c.iconeEl = icone(e.icone);
      c.estadoEl.insertBefore(c.iconeEl, c.palavra);
      c.palavra.textContent = d.estado;
      c.estado = d.estado;
    }
    c.peso.textContent = d.peso;
    c.atraso.hidden = !d.atrasado;
    c.falhas.textContent = `falhas na última hora: ${d.falhas_hora}`;
    c.el.setAttribute('aria-label', `${c.nome}: ${d.estado}, ${d.peso}`);
    idade(c, agora);
    grafico(c, agora);
  }

  function idade(c, agora) {
    c.idade.textContent = c.leituraEm === null ? 'sem leitura ainda'
      : `última leitura há ${duracao(agora - c.leituraEm)}`;
    if (c.d.atrasado) {
      const s = Math.max(0, Math.round((agora - c.noticiaEm) / 1000));
      c.atrasoTexto.textContent = s < 60 ? `sem notícias há ${s} s`
        : `sem notícias há ${Math.floor(s / 60)} min`;
    }
  }

  // Degraus: cada peso vale até o próximo; um buraco onde a balança não deu peso.
  function grafico(c, agora) {
    const agoraS = agora / 1000;
    aparar(c, Math.floor(agoraS));
    let maximo = 0.1;
    for (const [, g] of c.pontos) if (g !== null && g / 1000 > maximo) maximo = g / 1000;
    let caminho = '';
    let aberto = false;
    for (const [s, g] of c.pontos) {
      if (g === null) {
        aberto = false;
        continue;
      }
      const x = Math.max(0, JANELA_S - (agoraS - s)).toFixed(1);
      const y = (95 - (g / 1000 / maximo) * 88).toFixed(1);
      caminho += aberto ? `H${x}V${y}` : `M${x} ${y}`;
      aberto = true;
    }
    if (aberto && c.d.estado !== 'Desligado') caminho += `H${JANELA_S}`;
    c.linha.setAttribute('d', caminho);
  }

  function ordenar() {
    const lista = [...caixas.values()].sort((a, b) =>
      a.d.ordem - b.d.ordem || (a.nome < b.nome ? -1 : a.nome > b.nome ? 1 : 0));
    const pai = $('caixas');
    let atual = pai.firstElementChild;
    for (const c of lista) {
      if (c.el === atual) atual = atual.nextElementSibling;
      else pai.insertBefore(c.el, atual);
    }
  }

  function resumir() {
    $('vazio').hidden = !conectada || caixas.size > 0;
    if (!conectada) return;
    const conta = {};
    let atrasados = 0;
    for (const c of caixas.values()) {
      conta[c.d.estado] = (conta[c.d.estado] || 0) + 1;
      if (c.d.atrasado) atrasados++;
    }
    const partes = [`${caixas.size} ${caixas.size === 1 ? 'caixa' : 'caixas'}`];
    const contar = (n, um, varios) => { if (n) partes.push(`${n} ${n === 1 ? um : varios}`); };
    contar(conta['Desligado'], 'desligado', 'desligados');
    contar(atrasados, 'sem notícias', 'sem notícias');
    contar(conta['Falha'], 'em falha', 'em falha');
    contar(conta['Sem balança'], 'sem balança', 'sem balança');
    contar(conta['Sobrecarga'], 'com sobrecarga', 'com sobrecarga');
    contar(conta['Oscilando'], 'oscilando', 'oscilando');
    contar(conta['Estável'], 'estável', 'estáveis');
    $('resumo').textContent = partes.join(' · ');
  }

  function avisar() {
    const aviso = $('aviso');
    let texto = '';
    if (!conectada) texto = 'Sem conexão com o zelq-loja; tentando de novo…';
    else if (broker && !broker.conectado)
      texto = `Sem conexão com o broker ${broker.servidor}${broker.erro ? `: ${broker.erro}` : ''}. ` +
        'Os caixas ficam como estavam até ele voltar.';
    aviso.textContent = texto;
    aviso.hidden = !texto;
  }

  function filtroAtual() {
    return $('filtro').value.trim().toLowerCase();
  }

  function filtrarUm(c, filtro) {
    c.el.hidden = filtro !== '' && !c.nome.toLowerCase().includes(filtro);
  }

  function hora(iso) {
    const d = new Date(iso);
    return Number.isNaN(d.getTime()) ? iso : d.toLocaleString('pt-BR');
  }

  function linhas(corpo, lista, celulas, vazio) {
    corpo.replaceChildren();
    if (!lista.length) {
      const td = elemento('td', 'vazio', elemento('tr', '', corpo));
      td.colSpan = 3;
      td.textContent = vazio;
      return;
    }
    for (const item of lista) {
      const tr = elemento('tr', '', corpo);
      for (const texto of celulas(item)) elemento('td', '', tr).textContent = texto;
    }
  }

  function valorDaSaude(v) {
    if (v === null || v === undefined) return '—';
    if (typeof v === 'boolean') return v ? 'sim' : 'não';
    if (typeof v === 'number') return v.toLocaleString('pt-BR');
    if (typeof v === 'object') return JSON.stringify(v);
    return String(v);
  }

  function preencher(d) {
    $('detalhe-titulo').textContent = d.caixa;
    const estado = $('detalhe-estado');
    estado.replaceChildren();
    const e = ESTADOS[d.estado] || ESTADOS['Falha'];
    const linha = elemento('div', `caixa ${e.classe}`, estado);
    const est = elemento('div', 'estado', linha);
    est.appendChild(icone(e.icone));
    elemento('span', '', est).textContent = d.estado + (d.status ? ` — ${d.status}` : '');
    elemento('div', 'peso', linha).textContent = d.peso;
    elemento('div', 'idade', linha).textContent =
      `${d.modelo ? `${d.modelo}, ` : ''}leitura ${d.leitura}${d.lido_em ? ` lida em ${hora(d.lido_em)}` : ''}`;
    const dl = $('detalhe-saude');
    dl.replaceChildren();
    const saude = d.saude || {};
    const chaves = Object.keys(saude);
    if (!chaves.length) elemento('dd', '', dl).textContent = 'O caixa ainda não mandou a saúde.';
    for (const chave of chaves) {
      elemento('dt', '', dl).textContent = NOMES_DA_SAUDE[chave] || chave;
      elemento('dd', '', dl).textContent = valorDaSaude(saude[chave]);
    }
    linhas($('detalhe-mudancas'), d.mudancas, (m) => [hora(m.quando), m.de, m.para],
      'Nenhuma mudança desde que o zelq-loja começou.');
    linhas($('detalhe-itens'), d.itens, (i) => [hora(i.quando), i.peso, String(i.leitura)],
      'Nenhum item vendido na última hora.');
  }

  async function pedirDetalhe() {
    const nome = detalhe;
    if (nome === null) return;
    const agora = performance.now();
    if (agora - detalhePedido < 1000) return;
    detalhePedido = agora;
    try {
      const r = await fetch(`/api/caixa?nome=${encodeURIComponent(nome)}`, { cache: 'no-store' });
      if (r.ok && detalhe === nome) preencher(await r.json());
    } catch (e) {
      // Sem conexão: o aviso do topo já diz; o detalhe fica como estava.
    }
  }

  function abrir(nome) {
    detalhe = nome;
    detalhePedido = -Infinity;
    $('detalhe-titulo').textContent = nome;
    pedirDetalhe();
    const dialogo = $('detalhe');
    if (!dialogo.open) dialogo.showModal();
  }

  function comecar() {
    $('fechar').addEventListener('click', () => $('detalhe').close());
    $('detalhe').addEventListener('close', () => { detalhe = null; });
    $('filtro').addEventListener('input', () => {
      const filtro = filtroAtual();
      for (const c of caixas.values()) filtrarUm(c, filtro);
    });
    const fonte = new EventSource('/eventos');
    fonte.onopen = () => {
      conectada = true;
      pedirDesenho();
    };
    fonte.onerror = () => {
      conectada = fonte.readyState === EventSource.OPEN;
      pedirDesenho();
    };
    fonte.onmessage = (m) => {
      conectada = true;
      receber(JSON.parse(m.data));
    };
    // As idades andam sozinhas; o gráfico corre a cada 10 s.
    let volta = 0;
    setInterval(() => {
      const agora = agoraMs();
      const graficos = ++volta % 10 === 0;
      for (const c of caixas.values()) {
        if (!c.d) continue;
        idade(c, agora);
        if (graficos) grafico(c, agora);
      }
    }, 1000);
  }

  comecar();
})();
