;;; emacs_test.el --- Drives fnrenum.el in Emacs  -*- lexical-binding: t; -*-

;; emacs --batch -Q -l editors/emacs/fnrenum.el -l tests/editors/emacs_test.el
;;   -f ert-run-tests-batch-and-exit, with $FNRENUM the binary.

(require 'ert)
(require 'fnrenum)

(setq fnrenum-command (getenv "FNRENUM"))

(defconst fnrenum-test-text
  "A claim[2] and another[1], see [9].\n\n@footnote:\n[2] Second source.\n[1] First source.\n")
(defconst fnrenum-test-renumbered
  "A claim[1] and another[2], see [9].\n\n@footnote:\n[1] Second source.\n[2] First source.\n")

(defmacro fnrenum-test-with-file (name bytes &rest body)
  "Runs BODY visiting a new file NAME that holds BYTES, in a scratch folder."
  (declare (indent 2))
  `(let* ((dir (make-temp-file "fnrenum-emacs-" t))
          (file (expand-file-name ,name dir)))
     (unwind-protect
         (progn
           (let ((coding-system-for-write 'no-conversion))
             (write-region ,bytes nil file nil 'silent))
           (with-current-buffer (find-file-noselect file)
             (unwind-protect (progn ,@body)
               (set-buffer-modified-p nil)
               (kill-buffer))))
       (delete-directory dir t))))

(defun fnrenum-test-file-bytes (file)
  (with-temp-buffer
    (set-buffer-multibyte nil)
    (let ((coding-system-for-read 'no-conversion))
      (insert-file-contents file))
    (buffer-string)))

(ert-deftest fnrenum-renumbers-the-buffer-as-it-stands ()
  "Unsaved text, point kept, one undo step, only the output, warnings for next-error."
  (fnrenum-test-with-file "notes.txt" "[1] on disk\n"
    (erase-buffer)
    (insert fnrenum-test-text)
    (undo-boundary)
    (goto-char (point-min))
    (forward-line 3)
    (forward-char 2)
    (let ((line (line-number-at-pos)) (column (current-column)))
      (fnrenum-buffer)
      (should (equal (buffer-string) fnrenum-test-renumbered))
      (should (equal (list (line-number-at-pos) (current-column)) (list line column))))
    (let ((warnings (get-buffer "*fnrenum*")))
      (with-current-buffer warnings
        (should (derived-mode-p 'compilation-mode))
        (should (null compilation-error-screen-columns))
        (should (string-match-p "^notes.txt:1:32: warning: reference \\[9\\] names no footnote$"
                                (buffer-string))))
      (should (eq next-error-last-buffer warnings)))
    (let ((source (current-buffer)))
      (goto-char (point-max))
      (next-error)
      (should (eq (current-buffer) source))
      (should (equal (list (line-number-at-pos) (1+ (current-column))) '(1 32)))
      (should (looking-at-p "\\[9\\]")))
    (undo-boundary)
    (undo)
    (should (equal (buffer-string) fnrenum-test-text))))

(ert-deftest fnrenum-finds-the-checkouts-program-when-called-later ()
  "Called after loading, as `fnrenum-eglot-setup' is from an init file, the lookup
still finds the checkout's build folder, not one beside whatever file loads then."
  (let ((built (expand-file-name "../../build/fnrenum" fnrenum--directory)))
    (skip-unless (file-executable-p built))
    (let ((exec-path nil)
          (load-file-name (expand-file-name "init.el" temporary-file-directory)))
      (should (equal (fnrenum-program "fnrenum") built)))))

(ert-deftest fnrenum-warnings-follow-the-new-text ()
  "After renumbering, *fnrenum* names the numbers the text now holds."
  (fnrenum-test-with-file "moved.txt" ""
    (insert "See [1].\n@footnote:\n[2] never\n[1] cited\n")
    (fnrenum-buffer)
    (should (equal (buffer-string) "See [2].\n@footnote:\n[1] never\n[2] cited\n"))
    (with-current-buffer "*fnrenum*"
      (should (string-match-p "^moved.txt:3:1: warning: footnote \\[1\\] is never referenced$"
                              (buffer-string)))
      (should-not (string-match-p "footnote \\[2\\]" (buffer-string))))))

(ert-deftest fnrenum-columns-count-characters-in-the-buffer ()
  "fnrenum's byte column becomes the column of the same character in Emacs."
  (fnrenum-test-with-file "accents.txt"
      (encode-coding-string "Café, naïve [9].\n@footnote:\n[1] x [1]\n" 'utf-8)
    (fnrenum-buffer)
    (with-current-buffer "*fnrenum*"
      (should (string-match-p "^accents.txt:1:13: warning" (buffer-string))))
    (goto-char (point-max))
    (next-error)
    (should (looking-at-p "\\[9\\]"))))

(ert-deftest fnrenum-crlf-files-keep-their-line-ends ()
  "A dos coding system: renumbered by its lines, saved with CRLF again."
  (fnrenum-test-with-file "dos.txt" (replace-regexp-in-string "\n" "\r\n" fnrenum-test-text)
    (should (eq (coding-system-eol-type buffer-file-coding-system) 1))
    (fnrenum-buffer)
    (should (equal (buffer-string) fnrenum-test-renumbered))
    (save-buffer)
    (should (equal (fnrenum-test-file-bytes buffer-file-name)
                   (replace-regexp-in-string "\n" "\r\n" fnrenum-test-renumbered)))))

(ert-deftest fnrenum-failure-leaves-the-buffer-alone ()
  "A program that cannot run, or that fails, changes nothing and says so."
  (fnrenum-test-with-file "notes.txt" fnrenum-test-text
    (dolist (program '("/nonexistent/fnrenum" "false"))
      (let ((fnrenum-command program))
        (let ((err (should-error (fnrenum-buffer) :type 'user-error)))
          (should (string-match-p (concat "fnrenum: " (regexp-quote program) " failed")
                                  (cadr err))))
        (should (equal (buffer-string) fnrenum-test-text))
        (should-not (buffer-modified-p))))))

(ert-deftest fnrenum-renumbers-all-of-a-narrowed-buffer ()
  "Narrowing hides part of the buffer from view, not from fnrenum."
  (fnrenum-test-with-file "notes.txt" fnrenum-test-text
    (narrow-to-region (point-min) (line-end-position))
    (fnrenum-buffer)
    (should (equal (buffer-substring (point-min) (point-max))
                   "A claim[1] and another[2], see [9]."))
    (widen)
    (should (equal (buffer-string) fnrenum-test-renumbered))))

;;; emacs_test.el ends here
