#include "sites/siteparts.h"

namespace kadrix::sites::parts {

namespace {

// The stream's address is appended to the query unescaped, so it may hold
// "&" or "=" of its own: everything after the first "flv=" is the address.
// It only ever becomes video.src, and only when it is an http(s) address.
const char* const playerPage = R"html(<!DOCTYPE html>
<html lang="pl">
<head>
<meta charset="utf-8">
<title>Odtwarzacz Kadrix</title>
<style>
html,body{margin:0;height:100%;background:#000;overflow:hidden}
video{position:fixed;inset:0;width:100%;height:100%;object-fit:contain;background:#000}
#blad{display:none;position:fixed;left:0;right:0;top:45%;text-align:center;
  font:bold 18px sans-serif;color:#eee}
</style>
</head>
<body>
<video id="film" autoplay muted playsinline></video>
<p id="blad">Nie mozna odtworzyc filmu</p>
<script>
(function () {
  var video = document.getElementById('film');
  var blad = document.getElementById('blad');
  function showError() {
    video.style.display = 'none';
    blad.style.display = 'block';
  }
  video.addEventListener('error', showError);
  var search = window.location.search;
  var at = search.indexOf('flv=');
  var address = at < 0 ? '' : search.substring(at + 4);
  if (/^https?:\/\//i.test(address)) {
    video.src = address;
  } else {
    showError();
  }
})();
</script>
</body>
</html>
)html";

} // namespace

void addPlayerSite(httplib::Server& server)
{
    server.Get("/medias/player_flv_maxi.swf", [](const httplib::Request&, httplib::Response& res) {
        // The page is fixed and echoes nothing of the request; the policy
        // keeps it to its own inline code and to media over http(s).
        res.set_header("Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; "
                                                  "style-src 'unsafe-inline'; media-src http: https:");
        res.set_content(playerPage, "text/html; charset=utf-8");
    });
}

} // namespace kadrix::sites::parts
