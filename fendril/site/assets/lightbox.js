// Cover viewer: any element carrying data-lightbox-src opens its image in the overlay.
(function () {
  "use strict";
  var box = document.getElementById("lightbox");
  var img = document.getElementById("lightboxImg");
  var closer = document.getElementById("lightboxClose");
  if (!box || !img || !closer) return;
  var clearTimer = null, opener = null;

  function open(src, from) {
    if (clearTimer) { clearTimeout(clearTimer); clearTimer = null; }
    opener = from;
    img.src = src;
    box.classList.add("open");
    box.setAttribute("aria-hidden", "false");
    document.body.classList.add("lightbox-lock");
    closer.focus();
  }

  function close() {
    if (!box.classList.contains("open")) return;
    box.classList.remove("open");
    box.setAttribute("aria-hidden", "true");
    document.body.classList.remove("lightbox-lock");
    clearTimer = setTimeout(function () { img.removeAttribute("src"); clearTimer = null; }, 330);
    if (opener && opener.focus) opener.focus();
  }

  document.addEventListener("click", function (ev) {
    var el = ev.target && ev.target.closest ? ev.target.closest("[data-lightbox-src]") : null;
    if (el) {
      ev.preventDefault();
      open(el.getAttribute("data-lightbox-src"), el);
    }
  });
  box.addEventListener("click", function (ev) { if (ev.target === box) close(); });
  closer.addEventListener("click", close);
  document.addEventListener("keydown", function (ev) { if (ev.key === "Escape") close(); });
})();
