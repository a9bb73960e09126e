// Long card grids show their cards in batches; without scripts every card stays visible.
(function () {
  "use strict";
  var PAGE = __CARD_PAGE_SIZE__;
  var grids = document.getElementsByClassName("progressive-card-grid");
  for (var g = 0; g < grids.length; g++) {
    var grid = grids[g];
    if (grid.getAttribute("data-progressive-ready")) continue;
    grid.setAttribute("data-progressive-ready", "1");
    setUp(grid, g + 1);
  }

  function setUp(grid, position) {
    var cards = Array.prototype.filter.call(grid.children, function (el) { return el.classList.contains("card"); });
    var actions = grid.nextElementSibling;
    if (actions && !actions.classList.contains("progressive-card-actions")) actions = null;
    var button = actions ? actions.querySelector(".progressive-card-more") : null;
    if (cards.length <= PAGE || !button) {
      if (actions) actions.hidden = true;
      return;
    }
    if (!grid.id) grid.id = "progressive-card-grid-" + position;
    button.setAttribute("aria-controls", grid.id);
    var visible = PAGE;

    function render() {
      for (var i = 0; i < cards.length; i++) cards[i].classList.toggle("card-progressive-hidden", i >= visible);
      var all = visible >= cards.length;
      button.setAttribute("aria-expanded", all ? "true" : "false");
      button.hidden = all;
      actions.hidden = all;
    }

    button.addEventListener("click", function () { visible += PAGE; render(); });
    render();
  }
})();
