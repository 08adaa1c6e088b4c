;;; eglot_test.el --- fnrenum-lsp in Emacs's eglot, in batch  -*- lexical-binding: t -*-

;; Run as: FNRENUM_LSP=path emacs --batch -Q -l eglot_test.el -f ert-run-tests-batch-and-exit
;; Debian's eglot is an elpa package, which -Q leaves out.

;;; Code:

(require 'package)
(setq package-directory-list '("/usr/share/emacs/site-lisp/elpa"))
(package-initialize)
(require 'eglot)
(require 'flymake)
(require 'ert)

(defvar fnrenum-test-server (getenv "FNRENUM_LSP"))

(defun fnrenum-test-wait (predicate)
  "Wait up to 10 seconds for PREDICATE to hold, reading the server's output."
  (let ((deadline (+ (float-time) 10)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (accept-process-output nil 0.02))
    (funcall predicate)))

(defun fnrenum-test-diagnostics ()
  "The current buffer's flymake diagnostics, as (BEG END TEXT), by position."
  (sort (mapcar (lambda (d) (list (flymake-diagnostic-beg d) (flymake-diagnostic-end d)
                                  (flymake-diagnostic-text d)))
                (flymake-diagnostics))
        (lambda (a b) (< (car a) (car b)))))

(defvar fnrenum-test-class 'eglot-lsp-server
  "The class of the eglot server the tests connect.")

(defvar fnrenum-test-language "text"
  "The language id eglot sends for the buffer: markdown-mode's is \"markdown\".")

(defmacro fnrenum-test-with-server (text &rest body)
  "Visit a file holding TEXT with eglot connected to fnrenum-lsp, and run BODY there."
  (declare (indent 1))
  `(let* ((dir (file-name-as-directory (make-temp-file "fnrenum-eglot" t)))
          (file (expand-file-name "notes.txt" dir))
          (default-directory dir)
          (eglot-sync-connect t))
     (unwind-protect
         (progn
           (let ((coding-system-for-write 'no-conversion))
             (with-temp-file file (insert ,text)))
           (switch-to-buffer (find-file-noselect file))
           (text-mode)
           (eglot '(text-mode) (cons 'transient default-directory) fnrenum-test-class
                  (list fnrenum-test-server) fnrenum-test-language)
           (should (eglot-current-server))
           (flymake-start)
           ,@body)
       (when (eglot-current-server) (eglot-shutdown (eglot-current-server)))
       (set-buffer-modified-p nil)
       (kill-buffer)
       (delete-directory dir t))))

(ert-deftest fnrenum-eglot-diagnostics-edits-and-formatting ()
  (fnrenum-test-with-server
      (encode-coding-string "Une idée[9] et [2] puis [1].\n\n@footnote:\n[2] Deux.\n[1] Un.\n"
                            'utf-8)
    ;; Flymake shows the dangling reference, brackets and all, past the accented letter.
    (should (fnrenum-test-wait (lambda () (fnrenum-test-diagnostics))))
    (let ((at (save-excursion (goto-char (point-min)) (search-forward "[9]") (match-beginning 0))))
      (should (equal (fnrenum-test-diagnostics)
                     (list (list at (+ at 3)
                                 "fnrenum [names-no-footnote]: reference [9] names no footnote")))))
    ;; An edit: [9] becomes [2], and the diagnostic goes once eglot has said so.
    (goto-char (point-min))
    (search-forward "[9]")
    (replace-match "[2]")
    (eglot--signal-textDocument/didChange)
    (should (fnrenum-test-wait (lambda () (null (fnrenum-test-diagnostics)))))
    ;; Formatting renumbers the buffer.
    (eglot-format-buffer)
    (should (equal (buffer-string)
                   "Une idée[1] et [1] puis [2].\n\n@footnote:\n[1] Deux.\n[2] Un.\n"))))

(ert-deftest fnrenum-eglot-markdown ()
  ;; A buffer whose language is Markdown, as markdown-mode's is: its [^x] warned of by label,
  ;; and formatting that writes [^7] as the number its note shows.
  (let ((fnrenum-test-language "markdown"))
    (fnrenum-test-with-server "Owls[^7] hunt[^x].\n\n[^7]: Seven.\n"
      (should (fnrenum-test-wait (lambda () (fnrenum-test-diagnostics))))
      (should (equal (mapcar #'caddr (fnrenum-test-diagnostics))
                     '("fnrenum [names-no-footnote]: reference [^x] names no footnote")))
      (eglot-format-buffer)
      (should (equal (buffer-string) "Owls[^1] hunt[^x].\n\n[^1]: Seven.\n")))))

(ert-deftest fnrenum-eglot-dos-file-stays-dos ()
  (fnrenum-test-with-server "See [2] and [1].\r\n@footnote:\r\n[2] Two.\r\n[1] One.\r\n"
    (should (eq (coding-system-eol-type buffer-file-coding-system) 1))
    (eglot-format-buffer)
    (should (equal (buffer-string) "See [1] and [2].\n@footnote:\n[1] Two.\n[2] One.\n"))
    (save-buffer)
    (should (equal (with-temp-buffer
                     (set-buffer-multibyte nil)
                     (insert-file-contents-literally file)
                     (buffer-string))
                   "See [1] and [2].\r\n@footnote:\r\n[1] Two.\r\n[2] One.\r\n"))))

;; The footnote features: definition through xref, hover through eldoc, and an action through
;; `eglot-code-actions', its prompt answered as a writer would.
(ert-deftest fnrenum-eglot-definition-hover-and-actions ()
  (fnrenum-test-with-server
      (encode-coding-string
       "A claim[2] and a café[1].\nAgain[2].\n\n@footnote:\n[2] Second note.\n[1] First note.\n"
       'utf-8)
    (goto-char (point-min))
    (search-forward "café[")
    (xref-find-definitions (xref-backend-identifier-at-point (xref-find-backend)))
    (should (equal (buffer-substring (point) (line-end-position)) "[1] First note."))
    (should (bolp))
    (goto-char (point-min))
    (search-forward "claim[")
    (should (memq #'eglot-hover-eldoc-function eldoc-documentation-functions))
    (let (shown)
      (eglot-hover-eldoc-function (lambda (info &rest _) (setq shown info)))
      (should (fnrenum-test-wait (lambda () shown)))
      (should (equal shown "footnote [2], [1] once renumbered\n\nSecond note.")))
    (goto-char (point-min))
    (search-forward "A claim")
    (let ((last-nonmenu-event 13)
          (asked nil))
      (cl-letf (((symbol-function 'completing-read)
                 (lambda (_prompt choices &rest _)
                   (setq asked (mapcar #'car choices))
                   "Insert a footnote here")))
        (eglot-code-actions (point) (point) nil t))
      (should (member "Renumber footnotes" asked)))
    (should (equal (buffer-string)
                   (concat "A claim[1][2] and a café[3].\nAgain[1].\n\n@footnote:\n"
                           "[1] Second note.\n[2] \n[3] First note.\n")))))

;; The actions a writer picks by name: sort, and remove with the note's only citation.
(defun fnrenum-test-pick (title)
  "Run `eglot-code-actions' at point, answering its prompt with TITLE; return what it offered."
  (let ((last-nonmenu-event 13)
        (asked nil))
    (cl-letf (((symbol-function 'completing-read)
               (lambda (_prompt choices &rest _)
                 (setq asked (mapcar #'car choices))
                 title)))
      (eglot-code-actions (point) (point) nil t))
    asked))

(ert-deftest fnrenum-eglot-sort-and-remove ()
  (fnrenum-test-with-server "B[2] then[1] and[3].\n@footnote:\n[1] one\n[2] two\n[3] three\n"
    (goto-char (point-min))
    (should (member "Sort footnotes by first citation"
                    (fnrenum-test-pick "Sort footnotes by first citation")))
    (should (equal (buffer-string)
                   "B[1] then[2] and[3].\n@footnote:\n[1] two\n[2] one\n[3] three\n"))
    (eglot--signal-textDocument/didChange)
    (search-forward "then[")
    (fnrenum-test-pick "Remove footnote [2]")
    (should (equal (buffer-string) "B[1] then and[2].\n@footnote:\n[1] two\n[2] three\n"))))

;; Completion after "[" and a word, through `completion-at-point': the server's matches stay.
(ert-deftest fnrenum-eglot-completion-by-a-word ()
  (fnrenum-test-with-server
      (encode-coding-string "See [mül\n@footnote:\n[1] Hans Müller.\n[2] Anna Schmidt.\n" 'utf-8)
    (goto-char (point-min))
    (search-forward "[mül")
    (let* ((found (eglot-completion-at-point))
           (table (nth 2 found))
           (candidates (all-completions (buffer-substring (nth 0 found) (nth 1 found)) table))
           (exit (plist-get (nthcdr 3 found) :exit-function)))
      (should (equal (length candidates) 1))
      ;; Chosen from *Completions*, as choose-completion does: eglot 1.17 (Emacs 30) inserts
      ;; by itself only a match of what was typed, and a match by a word is not one.
      (completion--replace (nth 0 found) (nth 1 found) (car candidates))
      (funcall exit (car candidates) 'finished)
      (should (fnrenum-test-wait
               (lambda () (equal (buffer-substring (line-beginning-position) (line-end-position))
                                 "See [1]")))))))

;; With the package's server class, eglot declares and handles window/showDocument: after an
;; insert, point is at the end of the new definition line.
(ert-deftest fnrenum-eglot-point-goes-to-the-new-note ()
  (require 'fnrenum-eglot)
  (let ((fnrenum-test-class 'fnrenum-eglot-server))
    (fnrenum-test-with-server "One claim[1] and another.\n\n@footnote:\n[1] First.\n"
      (goto-char (point-min))
      (search-forward "anoth")
      (fnrenum-test-pick "Insert a footnote here")
      (should (equal (buffer-string)
                     "One claim[1] and another[2].\n\n@footnote:\n[1] First.\n[2] \n"))
      (should (fnrenum-test-wait (lambda () (equal (buffer-substring (line-beginning-position)
                                                                     (point))
                                                   "[2] ")))))))

(ert-deftest fnrenum-eglot-markdown-insert-puts-point-on-the-new-note ()
  ;; In Markdown, the new note goes after the block of the one cited before, in its block
  ;; quote, and point goes to it; the note after it is renumbered.
  (require 'fnrenum-eglot)
  (let ((fnrenum-test-class 'fnrenum-eglot-server)
        (fnrenum-test-language "markdown"))
    (fnrenum-test-with-server "One claim[^1] and another, then[^2].\n\n> [^1]: First.\n\n[^2]: Two.\n"
      (goto-char (point-min))
      (search-forward "anoth")
      (fnrenum-test-pick "Insert a footnote here")
      (should (equal (buffer-string)
                     (concat "One claim[^1] and another[^2], then[^3].\n\n> [^1]: First.\n"
                             "> [^2]: \n\n[^3]: Two.\n")))
      (should (fnrenum-test-wait (lambda () (equal (buffer-substring (line-beginning-position)
                                                                     (point))
                                                   "> [^2]: ")))))))

;;; eglot_test.el ends here
