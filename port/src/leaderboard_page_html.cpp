// The built-in leaderboard page. The export puts the data document in place
// of the placeholder below.

#include "skf/leaderboard.hpp"

namespace skf {

namespace {

// Shows recorded games in the browser from a JSON document held in the script's DATA variable. The
// script reads its games and tables arrays once, fills the subtitle and summary boxes, then hands
// over to render(), which rebuilds the tab bar, the filters and the visible table from the shared
// state object. A click on a tab or a change in a filter updates that object and calls render()
// again, so the view is always drawn from state and not patched in place.
// leaderboard_page_template() hands the whole text out as a read-only view.
constexpr std::string_view page_text = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>SKF Leaderboard</title>
<style>
:root{--bg:#0f1020;--panel:#181a33;--line:#2a2d52;--text:#e8e9f5;--muted:#9a9cc0;
  --gold:#f5c542;--silver:#c9cfdb;--bronze:#d38b52;--accent:#56c6ff}
@media (prefers-color-scheme: light){:root{--bg:#f3f4fa;--panel:#ffffff;--line:#dcdff0;--text:#1a1c33;
  --muted:#5d6086;--gold:#b8860b;--silver:#7d8597;--bronze:#a0522d;--accent:#0a7bbf}}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--text);font:15px/1.4 system-ui,sans-serif}
main{max-width:860px;margin:0 auto;padding:24px 16px 40px}
h1{margin:0 0 4px;font-size:26px}
h2{margin:14px 0 6px;font-size:16px}
#subtitle{margin:0 0 18px;color:var(--muted)}
#stats{display:grid;grid-template-columns:repeat(3,1fr);gap:10px;margin:0 0 18px}
@media (max-width:520px){#stats{grid-template-columns:repeat(2,1fr)}}
.stat{background:var(--panel);border:1px solid var(--line);border-radius:10px;padding:10px 12px}
.stat .v{display:block;font-size:20px;font-weight:700;font-variant-numeric:tabular-nums}
.stat .k{color:var(--muted);font-size:13px}
#tabs{display:flex;flex-wrap:wrap;gap:6px;margin:0 0 10px}
#tabs button{background:var(--panel);color:var(--text);border:1px solid var(--line);border-radius:16px;
  padding:6px 14px;font:inherit;cursor:pointer}
#tabs button.on{background:var(--accent);border-color:var(--accent);color:var(--bg);font-weight:600}
#filters{display:flex;flex-wrap:wrap;gap:16px;margin:0 0 10px;color:var(--muted)}
#filters[hidden]{display:none}
select{background:var(--panel);color:var(--text);border:1px solid var(--line);border-radius:6px;
  padding:3px 6px;font:inherit}
#view{background:var(--panel);border:1px solid var(--line);border-radius:12px;padding:8px 12px;overflow-x:auto}
table{width:100%;border-collapse:collapse;font-variant-numeric:tabular-nums}
th,td{padding:6px 8px;border-bottom:1px solid var(--line);text-align:left;white-space:nowrap}
tr:last-child td{border-bottom:0}
th{color:var(--muted);font-weight:600}
.num{text-align:right}
tr.r1 .rank{color:var(--gold);font-weight:700}
tr.r2 .rank{color:var(--silver);font-weight:700}
tr.r3 .rank{color:var(--bronze);font-weight:700}
.empty{margin:0;padding:16px 4px;color:var(--muted)}
</style>
</head>
<body>
<main>
<h1>Stackfall: Leaderboard</h1>
<p id="subtitle"></p>
<div id="stats"></div>
<div id="tabs"></div>
<div id="filters"><label>Players <select id="players"></select></label>
<label>Name <select id="name"></select></label></div>
<div id="view"></div>
</main>
<script>
var DATA=/*DATA*/null;
(function(){
"use strict";
var MODES=["Marathon","Sprint","Ultra"];
var TABS=MODES.concat(["Recent games","In-game tables"]);
var doc=DATA||{};
var games=Array.isArray(doc.games)?doc.games:[];
var tables=Array.isArray(doc.tables)?doc.tables:[];
var ENTITIES={"&":"&amp;","<":"&lt;",">":"&gt;","\"":"&quot;"};
function esc(s){return String(s).replace(/[&<>"]/g,function(c){return ENTITIES[c];});}
function time(s){s=Math.max(0,Math.floor(Number(s)||0));var r=s%60;return Math.floor(s/60)+":"+(r<10?"0":"")+r;}
function ranked(g){return g.mode!=="Ultra"||g.score>=150;}
function order(mode){
  if(mode==="Ultra")return function(a,b){return(a.seconds-b.seconds)||(b.score-a.score);};
  return function(a,b){return(b.score-a.score)||(a.seconds-b.seconds);};
}
function best(mode){
  var l=games.filter(function(g){return g.mode===mode&&ranked(g);}).sort(order(mode));
  return l.length?l[0]:null;
}
function load(){try{return localStorage.getItem("skf-tab");}catch(e){return null;}}
function save(t){try{localStorage.setItem("skf-tab",t);}catch(e){}}
var state={tab:TABS.indexOf(load())>=0?load():"Marathon",players:"1",name:""};
function plural(n,word){return n+" "+word+(n===1?"":"s");}
function cell(v,cls){return"<td"+(cls?" class=\""+cls+"\"":"")+">"+esc(v)+"</td>";}
function head(cols){
  return"<tr>"+cols.map(function(c){return"<th"+(c[1]?" class=\"num\"":"")+">"+esc(c[0])+"</th>";}).join("")+"</tr>";
}
function empty(text){return"<p class=\"empty\">"+esc(text)+"</p>";}
function subtitle(){
  var el=document.getElementById("subtitle");
  el.textContent=games.length?plural(games.length,"game")+" recorded \u00b7 updated "+(doc.generated||""):
    "No games recorded yet. Finish a game and this page fills in.";
}
function stats(){
  var lines=0,secs=0;games.forEach(function(g){lines+=Number(g.lines)||0;secs+=Number(g.seconds)||0;});
  var m=best("Marathon"),s=best("Sprint"),u=best("Ultra");
  var boxes=[["Games played",games.length],["Lines cleared",lines],["Time played",time(secs)],
    ["Best Marathon",m?m.score:"\u2013"],["Best Sprint",s?s.score:"\u2013"],
    ["Fastest Ultra",u?time(u.seconds):"\u2013"]];
  document.getElementById("stats").innerHTML=boxes.map(function(b){
    return"<div class=\"stat\"><span class=\"v\">"+esc(b[1])+"</span><span class=\"k\">"+esc(b[0])+"</span></div>";
  }).join("");
}
function tabs(){
  var bar=document.getElementById("tabs");bar.innerHTML="";
  TABS.forEach(function(t){
    var b=document.createElement("button");b.type="button";b.textContent=t;b.setAttribute("data-tab",t);
    if(t===state.tab)b.className="on";
    b.addEventListener("click",function(){state.tab=t;save(t);render();});
    bar.appendChild(b);
  });
}
function options(sel,list,value){
  sel.innerHTML=list.map(function(o){return"<option value=\""+esc(o[0])+"\">"+esc(o[1])+"</option>";})
    .join("");
  sel.value=value;
}
function filters(){
  var bar=document.getElementById("filters");
  bar.hidden=MODES.indexOf(state.tab)<0;
  options(document.getElementById("players"),[["1","1"],["2","2"],["3","3"],["4","4"],["","Any"]],
    state.players);
  var names=[];games.forEach(function(g){if(names.indexOf(g.name)<0)names.push(g.name);});
  names.sort();
  if(names.indexOf(state.name)<0)state.name="";
  options(document.getElementById("name"),[["","Everyone"]].concat(names.map(function(n){return[n,n];})),
    state.name);
}
function modeView(mode){
  var ultra=mode==="Ultra";
  var list=games.filter(function(g){
    return g.mode===mode&&ranked(g)&&(state.players===""||String(g.players)===state.players)&&
      (state.name===""||g.name===state.name);
  });
  list.sort(order(mode));list=list.slice(0,50);
  if(!list.length){
    var n=Number(state.players);
    return empty("No "+mode+" games"+(state.players!==""?" with "+plural(n,"player"):"")+" yet.");
  }
  var rows=list.map(function(g,i){
    var main=ultra?time(g.seconds):g.score,other=ultra?g.score:time(g.seconds);
    return"<tr class=\"r"+(i+1)+"\">"+cell(i+1,"rank")+cell(g.name)+"<td class=\"num\"><b>"+esc(main)+"</b></td>"+
      cell(g.lines,"num")+cell(other,"num")+cell(g.players,"num")+cell(g.date)+"</tr>";
  });
  var cols=[["#"],["Name"],[ultra?"Time":"Score",1],["Lines",1],[ultra?"Score":"Time",1],["Players",1],["Date"]];
  return"<table>"+head(cols)+rows.join("")+"</table>";
}
function recentView(){
  if(!games.length)return empty("No games yet.");
  var rows=games.slice(-200).reverse().map(function(g){
    return"<tr>"+cell(g.date)+cell(g.mode)+cell(g.name)+cell(g.score,"num")+cell(g.lines,"num")+
      cell(time(g.seconds),"num")+cell(g.players,"num")+"</tr>";
  });
  var cols=[["Date"],["Mode"],["Name"],["Score",1],["Lines",1],["Time",1],["Players",1]];
  return"<table>"+head(cols)+rows.join("")+"</table>";
}
function tablesView(){
  if(!tables.length){
    return empty("The game's tables are read from its save data while it's running. "+
      "Press F4 in the game to refresh this page.");
  }
  return tables.map(function(t){
    var ultra=t.mode==="Ultra";
    var rows=(t.entries||[]).map(function(e,i){
      return"<tr class=\"r"+(i+1)+"\">"+cell(i+1,"rank")+cell(e.name)+cell(ultra?time(e.seconds):e.score,"num")+
        cell(ultra?e.score:time(e.seconds),"num")+"</tr>";
    });
    var cols=[["#"],["Name"],[ultra?"Time":"Score",1],[ultra?"Score":"Time",1]];
    return"<h2>"+esc(t.mode)+"</h2><table>"+head(cols)+rows.join("")+"</table>";
  }).join("");
}
function render(){
  tabs();filters();
  var v=document.getElementById("view");
  if(MODES.indexOf(state.tab)>=0)v.innerHTML=modeView(state.tab);
  else if(state.tab==="Recent games")v.innerHTML=recentView();
  else v.innerHTML=tablesView();
}
document.getElementById("players").addEventListener("change",function(e){state.players=e.target.value;render();});
document.getElementById("name").addEventListener("change",function(e){state.name=e.target.value;render();});
subtitle();stats();render();
})();
</script>
</body>
</html>
)PAGE";

}  // namespace

// The view points into a constant with static storage, so it stays valid for the whole run and
// needs no release. The text cannot be changed in place, so a caller that fills in the data has to
// build its own string.
std::string_view leaderboard_page_template() { return page_text; }

}  // namespace skf
