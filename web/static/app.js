// The web view: the live list from /api/stream and the archive's search from /api/pages. Texts
// are set as text, never as markup.
"use strict";

const kLiveMax = 500;

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function frequencyText(hz) {
  return (hz / 1e6).toFixed(4).replace(/0+$/, "").replace(/\.$/, "") + " MHz";
}

function pageItem(page) {
  const item = element("li", page.uncorrectable ? "page damaged" : "page");
  item.dataset.id = page.id;
  const meta = element("div", "meta");
  meta.append(element("span", "time", page.time.replace("T", " ").replace("Z", " UTC")));
  meta.append(element("span", "ric", "RIC " + page.ric));
  if (page.alias) meta.append(element("span", "alias", page.alias));
  meta.append(element("span", "kind", (page.protocol === "flex" ? page.mode || "FLEX" : "POCSAG " + page.baud) +
                                      " · " + page.type));
  if (page.frequency) meta.append(element("span", "frequency", frequencyText(page.frequency)));
  const stations = page.stations ? page.stations.join(", ") : page.station;
  if (stations) meta.append(element("span", "station", stations));
  if (page.source) meta.append(element("span", "source", page.source));
  if (page.uncorrectable) meta.append(element("span", "mark", "damaged"));
  item.append(meta, element("div", "text", page.text));
  return item;
}

function startLive() {
  const list = document.getElementById("live-pages");
  const status = document.getElementById("status");
  const stream = new EventSource("/api/stream");
  stream.onopen = () => { status.textContent = "live"; status.className = "status live"; };
  stream.onerror = () => { status.textContent = "reconnecting"; status.className = "status"; };
  stream.onmessage = (event) => {
    list.prepend(pageItem(JSON.parse(event.data)));
    while (list.children.length > kLiveMax) list.lastChild.remove();
  };
}

function searchQuery(form, cursor) {
  const query = new URLSearchParams();
  for (const [name, value] of new FormData(form)) {
    if (value === "") continue;
    // The time fields are the browser's local time; the API takes UTC.
    query.set(name, name === "since" || name === "until" ? new Date(value).toISOString().slice(0, 19) + "Z" : value);
  }
  if (cursor) query.set("cursor", cursor);
  return query;
}

async function search(form, cursor) {
  const list = document.getElementById("found-pages");
  const error = document.getElementById("search-error");
  const older = document.getElementById("older");
  if (!cursor) list.replaceChildren();
  error.hidden = true;
  const response = await fetch("/api/pages?" + searchQuery(form, cursor));
  const answer = await response.json();
  if (!response.ok) {
    error.textContent = answer.error;
    error.hidden = false;
    older.hidden = true;
    return;
  }
  for (const page of answer.pages) list.append(pageItem(page));
  if (!cursor && answer.pages.length === 0) list.append(element("li", "page", "No pages found."));
  older.hidden = answer.next === null;
  older.dataset.cursor = answer.next || "";
}

function show(name) {
  for (const tab of ["live", "search"]) {
    document.getElementById(tab).hidden = tab !== name;
    document.getElementById("show-" + tab).classList.toggle("active", tab === name);
  }
}

// #search?match=...: the search shown and run at once, so that a search can be linked.
function searchFromLink(form) {
  if (!location.hash.startsWith("#search")) return;
  const given = new URLSearchParams(location.hash.slice(8));
  form.reset();
  for (const [name, value] of given) if (form.elements[name]) form.elements[name].value = value;
  show("search");
  search(form, null);
}

document.addEventListener("DOMContentLoaded", () => {
  const form = document.getElementById("search-form");
  document.getElementById("show-live").addEventListener("click", () => show("live"));
  document.getElementById("show-search").addEventListener("click", () => show("search"));
  form.addEventListener("submit", (event) => { event.preventDefault(); search(form, null); });
  document.getElementById("older").addEventListener("click", (event) => search(form, event.target.dataset.cursor));
  searchFromLink(form);
  window.addEventListener("hashchange", () => searchFromLink(form));
  startLive();
});
