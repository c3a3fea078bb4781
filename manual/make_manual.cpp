// ktmanual: builds the user manual's HTML pages from its Markdown sources
// (CommonMark with GitHub's tables, through cmark-gfm and its table
// extension). Each page gets the manual's frame: a title
// from its first heading, the list of pages and a style sheet that takes its
// colours from the desktop's light or dark scheme. Links to another page's
// ".md" source become links to its ".html" page.
//
//   ktmanual OUTPUT_FOLDER PAGE.md...   (the first page is the manual's start)
//
// Each heading gets an id from its words (lower case, blanks as "-", other
// signs left out), so that "page.md#task-walk-a-device" links to it. Raw HTML
// in the sources is left out (cmark's safe mode). Exit code 0, or 1
// when a source cannot be read or a page cannot be written.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Page {
  std::vector<std::string> Anchors;  // the headings' ids, in their order
  fs::path Source;
  std::string Html;   // the page's file name
  std::string Title;  // its first heading
  std::string Body;
};

std::string escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The plain text of a node's children (a heading's words).
std::string textOf(cmark_node *node) {
  std::string text;
  cmark_iter *it = cmark_iter_new(node);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node *n = cmark_iter_get_node(it);
    if (ev == CMARK_EVENT_ENTER && (cmark_node_get_type(n) == CMARK_NODE_TEXT || cmark_node_get_type(n) == CMARK_NODE_CODE))
      text += cmark_node_get_literal(n);
  }
  cmark_iter_free(it);
  return text;
}

// A heading's id: "Task: walk a device" is "task-walk-a-device".
std::string anchorOf(const std::string &heading) {
  std::string id;
  for (unsigned char c : heading) {
    if (std::isalnum(c)) id += static_cast<char>(std::tolower(c));
    else if (c == ' ' || c == '-') id += '-';
  }
  return id;
}

// The rendered headings "<hN>" given their ids, in their order.
std::string withAnchors(const std::string &html, const std::vector<std::string> &anchors) {
  std::string out;
  size_t at = 0;
  size_t next = 0;
  for (size_t i = html.find("<h"); i != std::string::npos; i = html.find("<h", i + 1)) {
    if (i + 3 >= html.size() || html[i + 2] < '1' || html[i + 2] > '6' || html[i + 3] != '>') continue;
    if (next >= anchors.size()) break;
    out += html.substr(at, i + 3 - at);
    out += " id=\"" + anchors[next++] + "\"";
    at = i + 3;
  }
  return out + html.substr(at);
}

// Every table drawn with its cells' borders, also where the style sheet is
// not read (the console's own help window reads the attributes).
std::string withBorders(std::string html) {
  static const std::string plain = "<table>";
  static const std::string framed = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">";
  for (size_t at = html.find(plain); at != std::string::npos; at = html.find(plain, at + framed.size()))
    html.replace(at, plain.size(), framed);
  return html;
}

// "page.md" and "page.md#part" name the page "page.html"; other addresses
// stay as they are.
std::string pageLink(const std::string &url) {
  if (url.find("://") != std::string::npos) return url;
  const size_t hash = url.find('#');
  const std::string file = url.substr(0, hash);
  if (file.size() > 3 && file.compare(file.size() - 3, 3, ".md") == 0)
    return file.substr(0, file.size() - 3) + ".html" + (hash == std::string::npos ? "" : url.substr(hash));
  return url;
}

bool convert(Page &page) {
  std::ifstream in(page.Source, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  // The parser with the table extension: "| a | b |" over "|---|---|" is a
  // table, rendered as <table>.
  cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  cmark_syntax_extension *table = cmark_find_syntax_extension("table");
  if (parser == nullptr || table == nullptr || cmark_parser_attach_syntax_extension(parser, table) == 0) {
    if (parser != nullptr) cmark_parser_free(parser);
    return false;
  }
  cmark_parser_feed(parser, source.data(), source.size());
  cmark_node *doc = cmark_parser_finish(parser);
  if (doc == nullptr) {
    cmark_parser_free(parser);
    return false;
  }
  cmark_iter *it = cmark_iter_new(doc);
  std::vector<cmark_node *> placeholders;
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node *n = cmark_iter_get_node(it);
    if (ev != CMARK_EVENT_ENTER) continue;
    const cmark_node_type type = cmark_node_get_type(n);
    if (type == CMARK_NODE_HTML_INLINE) {
      placeholders.push_back(n);
    } else if (type == CMARK_NODE_LINK) {
      const char *url = cmark_node_get_url(n);
      if (url != nullptr) cmark_node_set_url(n, pageLink(url).c_str());
    } else if (type == CMARK_NODE_HEADING) {
      const std::string heading = textOf(n);
      if (page.Title.empty()) page.Title = heading;
      page.Anchors.push_back(anchorOf(heading));
    }
  }
  cmark_iter_free(it);
  // The pages hold no HTML of their own: "<All>" or "<n>" in a sentence is a
  // placeholder or a choice the console shows, kept as text (the renderer
  // would drop it as raw HTML).
  for (cmark_node *n : placeholders) {
    cmark_node *literal = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(literal, cmark_node_get_literal(n));
    cmark_node_insert_before(n, literal);
    cmark_node_free(n);
  }
  char *html = cmark_render_html(doc, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
  page.Body = withBorders(withAnchors(html, page.Anchors));
  std::free(html);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  if (page.Title.empty()) page.Title = page.Source.stem().string();
  return true;
}

constexpr const char *kStyle = R"(
:root { color-scheme: light dark; }
body { font-family: sans-serif; margin: 0; display: flex; line-height: 1.45; }
nav { order: -1; min-width: 14em; padding: 1em; border-right: 1px solid GrayText; }
nav hr { display: none; }
nav ul { list-style: none; padding: 0; }
nav li { margin: 0.3em 0; }
nav a.here { font-weight: bold; }
main { padding: 1em 2em; max-width: 52em; }
code, pre { font-family: monospace; }
pre { padding: 0.5em; border: 1px solid GrayText; overflow-x: auto; }
table { border-collapse: collapse; }
td, th { border: 1px solid #888; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
img { max-width: 100%; border: 1px solid GrayText; }
)";

bool write(const fs::path &folder, const Page &page, const std::vector<Page> &pages) {
  std::ofstream out(folder / page.Html, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << escape(page.Title)
      << " - Keltrane</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
  // The page's own text comes first and the list of pages after it: a
  // browser draws the list at the left (the style's order), and a viewer that
  // lays the page out top to bottom (the console's Help) opens on the page's
  // heading instead of twenty links.
  out << "<main>\n" << page.Body << "</main>\n<nav>\n<hr>\n<p><b>Keltrane manual</b></p>\n<ul>\n";
  for (const Page &p : pages)
    out << "<li><a href=\"" << p.Html << "\"" << (&p == &page ? " class=\"here\"" : "") << ">" << escape(p.Title)
        << "</a></li>\n";
  out << "</ul>\n</nav>\n</body>\n</html>\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: ktmanual OUTPUT_FOLDER PAGE.md...\n";
    return 1;
  }
  cmark_gfm_core_extensions_ensure_registered();
  const fs::path folder = argv[1];
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::vector<Page> pages;
  for (int i = 2; i < argc; ++i) {
    Page page;
    page.Source = argv[i];
    page.Html = page.Source.stem().string() + ".html";
    if (!convert(page)) {
      std::cerr << "ktmanual: cannot read " << page.Source << "\n";
      return 1;
    }
    pages.push_back(std::move(page));
  }
  for (const Page &page : pages)
    if (!write(folder, page, pages)) {
      std::cerr << "ktmanual: cannot write " << (folder / page.Html) << "\n";
      return 1;
    }
  return 0;
}
